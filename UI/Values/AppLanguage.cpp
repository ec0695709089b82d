/*
 * Picks the interface language from the locale environment variables by the rules of message
 * catalogs, and joins sentences as each language writes them. current() copies the four variables
 * into a struct so that chooseAppLanguage can be run on any values, and currentAppLanguage keeps
 * the first answer for the life of the process. Each candidate goes through languageOfEntry, which
 * removes the codeset and modifier, splits on '_' and '-', and matches the first part without
 * regard to case.
 */
#include "UI/Values/AppLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace varnel {

namespace {

// Unset and set-but-empty both give "", and chooseAppLanguage treats both as unset.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool isASCIIAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Lowers ASCII letters only, so the result does not depend on the C locale.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

/// The locale name without its codeset (".UTF-8") and modifier ("@euro").
std::string_view withoutCodesetAndModifier(std::string_view name) {
    // "pt_BR.UTF-8" gives "pt_BR" and "sr@latin" gives "sr"; a name with neither mark is kept
    // whole.
    return name.substr(0, name.find_first_of(".@"));
}

/// Whether `locale` is the untranslated C or POSIX locale (codeset and modifier aside).
bool isUntranslatedLocale(std::string_view locale) {
    const std::string_view name = withoutCodesetAndModifier(locale);
    return name == "C" || name == "POSIX";
}

/// The language named by one locale or language-list entry, such as "de", "pt_BR.UTF-8",
/// "zh-Hans" or "zh_Hans_CN", or nullopt.
std::optional<AppLanguage> languageOfEntry(std::string_view entry) {
    const std::string_view name = withoutCodesetAndModifier(entry);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The "<=" yields one part even for an empty name, so front() below always exists.
    // "zh_Hans_CN" gives {"zh", "Hans", "CN"}, while "" gives {""}, which the size check then
    // refuses.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("_-", start), name.size());
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    const std::string_view code = parts.front();
    // Three-letter codes pass this check but match none of the two-letter codes below, so they
    // give none.
    if (code.size() < 2 || code.size() > 3) return std::nullopt;
    for (char c : code)
        if (!isASCIIAlpha(c)) return std::nullopt;

    constexpr std::array<std::pair<std::string_view, AppLanguage>, 6> plain{{
        {"en", AppLanguage::english},
        {"es", AppLanguage::spanish},
        {"fr", AppLanguage::french},
        {"de", AppLanguage::german},
        {"pt", AppLanguage::portuguese},
        {"it", AppLanguage::italian},
    }};
    for (const auto& [prefix, language] : plain)
        if (equalsIgnoringCase(code, prefix)) return language;
    if (!equalsIgnoringCase(code, "zh")) return std::nullopt;

    // Chinese: the script decides when given, else the region; Simplified is the only one offered.
    bool simplified = true;
    // "Hans" or "Hant" anywhere decides at once, so "zh_TW_Hans" still gives Chinese. With no
    // script, a Taiwan, Hong Kong or Macao region gives none, and "zh_CN" or plain "zh" gives
    // Chinese.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (equalsIgnoringCase(part, "Hans")) return AppLanguage::chinese;
        if (equalsIgnoringCase(part, "Hant")) return std::nullopt;
        if (equalsIgnoringCase(part, "TW") || equalsIgnoringCase(part, "HK") ||
            equalsIgnoringCase(part, "MO"))
            simplified = false;
    }
    return simplified ? std::optional(AppLanguage::chinese) : std::nullopt;
}

}  // namespace

LanguageEnvironment LanguageEnvironment::current() {
    return LanguageEnvironment{
        .language = environmentValue("LANGUAGE"),
        .lcAll = environmentValue("LC_ALL"),
        .lcMessages = environmentValue("LC_MESSAGES"),
        .lang = environmentValue("LANG"),
    };
}

AppLanguage chooseAppLanguage(const LanguageEnvironment& environment) {
    std::string_view messagesLocale;
    // The first non-empty value in the order LC_ALL, LC_MESSAGES, LANG becomes the messages
    // locale.
    for (const std::string* value : {&environment.lcAll, &environment.lcMessages, &environment.lang}) {
        if (!value->empty()) {
            messagesLocale = *value;
            break;
        }
    }
    // With an unset or C/POSIX messages locale, LANGUAGE is not read at all.
    if (messagesLocale.empty() || isUntranslatedLocale(messagesLocale)) return AppLanguage::english;

    std::string_view list = environment.language;
    // Example: LANGUAGE "nl:fr" with LANG "de_DE.UTF-8" gives none for "nl" and French for "fr".
    // Empty entries from "::" give none and are passed over.
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (const auto language = languageOfEntry(entry)) return *language;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return languageOfEntry(messagesLocale).value_or(AppLanguage::english);
}

AppLanguage currentAppLanguage() {
    // The function-local static is initialised once, as C++ guarantees across threads, so later
    // changes to the environment are not seen.
    static const AppLanguage language = chooseAppLanguage(LanguageEnvironment::current());
    return language;
}

}  // namespace varnel

namespace varnel {

std::string joinedSentences(const std::vector<std::string>& sentences, AppLanguage language) {
    // Chinese sentences are joined with nothing between them; every other language uses one space.
    const std::string_view separator = language == AppLanguage::chinese ? "" : " ";
    std::string joined;
    for (const std::string& sentence : sentences) {
        if (!joined.empty()) joined += separator;
        joined += sentence;
    }
    return joined;
}

}  // namespace varnel
