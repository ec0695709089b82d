/*
 * Checks LocaleSource's static helpers and its instance state against table-driven cases.
 * normalisedName and regionOf are fed POSIX locale strings, and environmentLocale is driven by
 * setting and unsetting LC_ALL, LC_NUMERIC and LANG in the process environment. The instance test
 * expects generation to start at 1 and to rise only when setLocale changes the normalised name or
 * the region.
 */
#include "Foundation/LocaleSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace varnel {
namespace locale_source_tests {

TEST(LocaleSource, NormalisesPosixNamesAndFallsBackToEnglishUSForTheCLocale) {
    struct Case {
        const char* posix;
        const char* name;
        std::optional<std::string> region;
    };
    // The rows show several rules: the codeset after '.' and the modifier after '@' are dropped;
    // hyphenated and script-bearing names are kept as given; a three-digit region is accepted; and
    // the name's case is left alone while "en_us" still yields region "US".
    const Case cases[] = {
        {"de_DE.UTF-8", "de_DE", "DE"},
        {"fr_FR", "fr_FR", "FR"},
        {"sr_RS@latin", "sr_RS", "RS"},
        {"de_DE.ISO-8859-15@euro", "de_DE", "DE"},
        {"sr_Latn_RS", "sr_Latn_RS", "RS"},
        {"zh-Hant-TW", "zh-Hant-TW", "TW"},
        {"es_419.UTF-8", "es_419", "419"},
        {"de", "de", std::nullopt},
        {"en_us", "en_us", "US"},
        // The C locale formats as en_US but names no country.
        {"C", "en_US", std::nullopt},
        {"C.UTF-8", "en_US", std::nullopt},
        {"POSIX", "en_US", std::nullopt},
        {"", "en_US", std::nullopt},
    };
    for (const Case& c : cases) {
        // The input string is streamed into each failure message so a failing row can be told
        // apart.
        EXPECT_EQ(LocaleSource::normalisedName(c.posix), c.name) << c.posix;
        EXPECT_EQ(LocaleSource::regionOf(c.posix), c.region) << c.posix;
    }
}

TEST(LocaleSource, TakesLcAllThenLcNumericThenLangSkippingEmptyValues) {
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"},
        {nullptr, "fr_FR.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8"},
        {"", "", "es_ES.UTF-8", "es_ES.UTF-8"},
        {nullptr, nullptr, nullptr, ""},
    };
    // A null value unsets the variable, so each row controls absence as well as emptiness, and
    // overwrite flag 1 replaces the previous row's value.
    const auto set = [](const char* variable, const char* value) {
        if (value) {
            ::setenv(variable, value, 1);
        } else {
            ::unsetenv(variable);
        }
    };
    for (const Case& c : cases) {
        set("LC_ALL", c.lcAll);
        set("LC_NUMERIC", c.lcNumeric);
        set("LANG", c.lang);
        // With all three unset, the last row expects an empty string rather than a default locale.
        EXPECT_EQ(LocaleSource::environmentLocale(), c.expected);
    }
    // The process source follows the environment when told to reload it.
    set("LC_ALL", "fr_FR.UTF-8");
    // current() hands back a reference, and LC_ALL is left set to fr_FR.UTF-8 afterwards, so later
    // tests in this process see that environment.
    LocaleSource& source = LocaleSource::current();
    source.reloadFromEnvironment();
    EXPECT_EQ(source.name(), "fr_FR");
    EXPECT_EQ(source.regionCode(), "FR");
}

TEST(LocaleSource, RaisesTheGenerationOnlyWhenTheLocaleChanges) {
    LocaleSource source("en_US.UTF-8");
    EXPECT_EQ(source.generation(), 1u);
    EXPECT_FALSE(source.setLocale("en_US"));  // same name and region after normalising
    EXPECT_EQ(source.generation(), 1u);
    EXPECT_TRUE(source.setLocale("de_DE.UTF-8"));
    EXPECT_EQ(source.generation(), 2u);
    EXPECT_TRUE(source.setLocale("C"));  // en_US again, but without a region
    // state() is expected to give name, region and generation together as one snapshot.
    const LocaleSource::State state = source.state();
    EXPECT_EQ(state.name, "en_US");
    EXPECT_EQ(state.region, std::nullopt);
    EXPECT_EQ(state.generation, 3u);
}

}  // namespace locale_source_tests
}  // namespace varnel
