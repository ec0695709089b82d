#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/RawText.h"

namespace varnel {

/// The languages of the interface. The raw value is the localisation code, which also names the
/// language's text catalog (Resources/Texts/<code>.json).
enum class AppLanguage : std::uint8_t { english, spanish, french, german, portuguese, italian, chinese };

/// Every language, in declaration order.
inline constexpr std::array<AppLanguage, 7> allAppLanguages{
    AppLanguage::english,    AppLanguage::spanish, AppLanguage::french,  AppLanguage::german,
    AppLanguage::portuguese, AppLanguage::italian, AppLanguage::chinese,
};

/// The localisation code of a language: "en", "es", "fr", "de", "pt-BR", "it", "zh-Hans".
constexpr std::string_view toString(AppLanguage language) noexcept {
    constexpr std::array<std::string_view, allAppLanguages.size()> codes{
        "en", "es", "fr", "de", "pt-BR", "it", "zh-Hans",
    };
    return codes[static_cast<std::size_t>(language)];
}

/// The language whose code equals `text` exactly (case-sensitive: "EN" is none), or nullopt.
constexpr std::optional<AppLanguage> appLanguageFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allAppLanguages);
}

/// The values of the environment variables that name the user's languages; an empty string stands
/// for an unset variable.
struct LanguageEnvironment {
    std::string language;    // LANGUAGE: a colon-separated list in order of preference
    std::string lcAll;       // LC_ALL
    std::string lcMessages;  // LC_MESSAGES
    std::string lang;        // LANG

    /// The values of this process's environment.
    static LanguageEnvironment current();
};

/// The interface language for `environment`, following the rules of message catalogs:
/// 1. The messages locale is the first set one of LC_ALL, LC_MESSAGES, LANG. When it is unset or
///    the C or POSIX locale, messages are untranslated: English, whatever LANGUAGE says.
/// 2. Otherwise each entry of LANGUAGE, then the messages locale, is tried in order; the first that
///    names one of the languages wins. A locale name ("pt_BR.UTF-8", "zh_CN@pinyin") counts by its
///    language code: any Portuguese gives "pt-BR"; Chinese in the Hans script, of China or
///    Singapore, or without a region gives "zh-Hans", while Traditional Chinese (Hant, Taiwan,
///    Hong Kong, Macao) names none of the languages.
/// 3. When nothing matches, English.
AppLanguage chooseAppLanguage(const LanguageEnvironment& environment);

/// The language of this launch: chosen from the process environment at the first call and fixed
/// for the life of the process. Safe from any thread.
AppLanguage currentAppLanguage();

}  // namespace varnel

namespace varnel {

/// Sentences joined as `language` writes them in a row: one space between them, nothing in
/// Simplified Chinese.
std::string joinedSentences(const std::vector<std::string>& sentences, AppLanguage language);

}  // namespace varnel
