#include "UI/Settings/AboutInfo.h"

namespace varnel {

namespace {

// The address without its scheme, query and fragment; with `path` false, its host name alone.
std::string label(std::string_view address, bool path) {
    if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    address = address.substr(0, address.find_first_of("?#"));
    if (!path) address = address.substr(0, address.find('/'));
    while (address.ends_with('/'))
        address.remove_suffix(1);
    return std::string(address);
}

}  // namespace

std::optional<std::string> AppInfo::versionText() const {
    if (version.empty()) return std::nullopt;
    return build.empty() ? version : version + " (" + build + ")";
}

std::optional<std::string> AppInfo::copiedVersion() const {
    const auto text = versionText();
    if (!text) return std::nullopt;
    return "Varnel Zuvuz " + *text;
}

WebsiteLink websiteLink(AppLanguage language, const AboutAddresses& addresses) {
    if (language == AppLanguage::spanish) return {addresses.spanishPage, label(addresses.spanishPage, true)};
    // The page takes the two-letter code for every Portuguese.
    const std::string_view code = language == AppLanguage::portuguese ? "pt" : toString(language);
    return {addresses.productPage + "?lang=" + std::string(code), label(addresses.productPage, false)};
}

}  // namespace varnel
