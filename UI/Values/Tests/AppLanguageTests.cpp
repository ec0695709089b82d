/*
 * Tests the app's language codes and how a language is chosen from the LANGUAGE, LC_ALL,
 * LC_MESSAGES and LANG values. Each code must round-trip exactly, and near misses in case,
 * separator or region are rejected. The table of environments fixes the precedence between the
 * variables, how regions and scripts are matched, and when the choice falls back to English.
 */
#include "UI/Values/AppLanguage.h"

#include <gtest/gtest.h>

namespace varnel {

// Lets gtest print a language by its code in failure messages instead of as raw bytes.
void PrintTo(AppLanguage language, std::ostream* os) { *os << toString(language); }

namespace app_language_tests {

TEST(AppLanguage, CodesMatchExactly) {
    std::vector<std::string_view> codes;
    for (AppLanguage language : allAppLanguages) {
        codes.push_back(toString(language));
        EXPECT_EQ(appLanguageFromString(toString(language)), language);
    }
    EXPECT_EQ(codes, (std::vector<std::string_view>{"en", "es", "fr", "de", "pt-BR", "it", "zh-Hans"}));
    // Upper case, an underscore for the hyphen, a bare language for a regional code, or an extra
    // region all fail to match.
    for (const char* other : {"EN", "pt_BR", "pt", "zh", "zh-hans", "en-US"})
        EXPECT_EQ(appLanguageFromString(other), std::nullopt) << other;
}

TEST(AppLanguage, ChosenFromTheEnvironment) {
    struct Row {
        LanguageEnvironment environment;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        AppLanguage expected;
    };
    using L = AppLanguage;
    // From the rows: the first entry that names a known language decides and its region does not
    // matter, except for Chinese, where zh_CN, zh_SG and Hans match while zh_TW and Hant are
    // passed over. Unknown or empty entries in LANGUAGE are skipped, and LANGUAGE with every
    // locale variable empty gives English, as the C locale does.
    const Row rows[] = {
        {{"", "", "", ""}, L::english},
        {{"", "", "", "de_DE.UTF-8"}, L::german},
        {{"", "", "", "pt_BR.UTF-8"}, L::portuguese},
        {{"", "", "", "pt_PT.UTF-8"}, L::portuguese},
        {{"", "", "", "zh_CN.UTF-8"}, L::chinese},
        {{"", "", "", "zh_SG.GB2312"}, L::chinese},
        {{"", "", "", "zh_TW.UTF-8"}, L::english},
        {{"", "", "", "fr_CA.ISO-8859-1@euro"}, L::french},
        {{"", "", "", "ja_JP.UTF-8"}, L::english},
        // LC_ALL outranks LC_MESSAGES, which outranks LANG.
        {{"", "it_IT.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"}, L::italian},
        {{"", "", "es_ES.UTF-8", "de_DE.UTF-8"}, L::spanish},
        // LANGUAGE is a list in order of preference, before the messages locale.
        {{"fr", "", "", "de_DE.UTF-8"}, L::french},
        {{"ja:zh_TW:pt_BR:de", "", "", "en_US.UTF-8"}, L::portuguese},
        {{"zh_Hans", "", "", "en_US.UTF-8"}, L::chinese},
        {{"zh-Hans-CN", "", "", "en_US.UTF-8"}, L::chinese},
        {{"zh_Hant_TW:it", "", "", "en_US.UTF-8"}, L::italian},
        {{"ja:ko", "", "", "es_MX.UTF-8"}, L::spanish},
        {{"::", "", "", "es_MX.UTF-8"}, L::spanish},
        // The C locale asks for untranslated messages and outweighs LANGUAGE.
        {{"fr", "C", "", "de_DE.UTF-8"}, L::english},
        {{"fr", "", "", "C.UTF-8"}, L::english},
        {{"fr", "", "POSIX", ""}, L::english},
        {{"fr", "", "", ""}, L::english},
        {{"", "en_GB.UTF-8", "", "de_DE.UTF-8"}, L::english},
        {{"", "", "", "x"}, L::english},
    };
    for (const Row& row : rows) {
        const LanguageEnvironment& e = row.environment;
        EXPECT_EQ(chooseAppLanguage(e), row.expected)
            << "LANGUAGE=" << e.language << " LC_ALL=" << e.lcAll << " LC_MESSAGES=" << e.lcMessages
            << " LANG=" << e.lang;
    }
}

}  // namespace app_language_tests
}  // namespace varnel
