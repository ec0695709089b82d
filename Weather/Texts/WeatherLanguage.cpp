/*
 * Maps a preferred localisation code to one of the supported weather languages, and joins sentence
 * texts with a separator suited to the language. preferredCode asks the shared catalog on each
 * call, so code() follows whichever language was loaded last.
 */
#include "Weather/Texts/WeatherLanguage.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"

namespace varnel::WeatherLanguage {

std::optional<std::string> preferredCode() { return TextCatalog::shared().language(); }

std::string code(std::optional<std::string_view> preferred) {
    if (!preferred) return "en";
    if (std::ranges::find(supported, *preferred) != supported.end()) return std::string(*preferred);
    std::string_view base = *preferred;
    // Leading "-" and "_" are skipped, then the base runs up to the next separator. For example,
    // "_pt-PT" gives "pt".
    base.remove_prefix(std::min(base.find_first_not_of("-_"), base.size()));
    base = base.substr(0, base.find_first_of("-_"));
    if (base.empty()) return "en";
    for (const std::string_view candidate : supported) {
        // Each candidate is compared by its part before "-", in the order of `supported`, so "pt"
        // finds "pt-BR".
        if (candidate.substr(0, candidate.find('-')) == base) return std::string(candidate);
    }
    return "en";
}

std::string code() {
    const std::optional<std::string> preferred = preferredCode();
    return preferred ? code(std::optional<std::string_view>(*preferred)) : code(std::nullopt);
}

std::string joined(std::span<const std::string> texts, std::string_view language) {
    // Only the prefix is tested, so any code starting with "zh" gets no separator.
    const std::string_view separator = language.starts_with("zh") ? "" : " ";
    std::string result;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) result.append(separator);
        result.append(texts[i]);
    }
    return result;
}

}  // namespace varnel::WeatherLanguage
