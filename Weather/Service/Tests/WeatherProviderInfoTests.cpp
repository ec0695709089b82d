/*
 * Checks the fixed provider records and the helpers around them: the provider records and the
 * choices and labels drawn from them, coordinate text that ignores the locale, how the user agent
 * and contact are chosen, and the JSON form of cache validators. Each test feeds literal inputs to
 * the functions and compares the results with literal expectations, so any change to a record
 * field or its wording fails here first. `ServiceContact::install` sets values that later calls
 * read back, so its test ends by installing the empty pair again. The locale test changes the C
 * locale and restores it afterwards.
 */
#include "Weather/Service/WeatherProviderInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <string>
#include <string_view>
#include "Weather/Service/CacheValidators.h"
#include "Weather/Service/CoordinateText.h"
#include "Weather/Service/ServiceContact.h"

namespace varnel {
namespace weather_provider_info_tests {

using ID = WeatherProviderID;

// Goes through the records field by field; for Open-Meteo, `usageNote` is checked only for its
// opening words.
TEST(WeatherProviderInfo, TheThreeRecords) {
    const WeatherProviderInfo& met = info(ID::metNorway);
    EXPECT_EQ(met.name, "MET Norway");
    EXPECT_EQ(met.host, "api.met.no");
    EXPECT_EQ(met.usageNote, std::nullopt);
    EXPECT_EQ(met.minimumInterval, std::chrono::seconds(1800));
    EXPECT_EQ(met.maximumLocationsPerRequest, 1);
    EXPECT_TRUE(met.avoidsTopOfHour);
    EXPECT_EQ(met.attribution, "Data from MET Norway (CC BY 4.0)");
    EXPECT_EQ(met.attributionURL, "https://api.met.no/doc/License");
    EXPECT_EQ(met.termsURL, "https://api.met.no/doc/TermsOfService");
    EXPECT_FALSE(met.providesVisibility);
    EXPECT_TRUE(met.providesPressure);
    EXPECT_EQ(met.missingRowsNote, "MET Norway doesn’t provide visibility: that row isn’t shown.");
    EXPECT_FALSE(met.dailyCoversWholeDay);
    EXPECT_TRUE(met.uvIsClearSky);

    const WeatherProviderInfo& meteo = info(ID::openMeteo);
    EXPECT_EQ(meteo.name, "Open-Meteo");
    EXPECT_EQ(meteo.host, "api.open-meteo.com");
    EXPECT_TRUE(meteo.usageNote && meteo.usageNote->starts_with("Open-Meteo: personal, non-commercial use."));
    EXPECT_EQ(meteo.minimumInterval, std::chrono::seconds(900));
    EXPECT_EQ(meteo.maximumLocationsPerRequest, 10);
    EXPECT_FALSE(meteo.avoidsTopOfHour);
    EXPECT_EQ(meteo.attribution, "Data from open-meteo.com (CC BY 4.0)");
    EXPECT_EQ(meteo.attributionURL, "https://open-meteo.com/");
    EXPECT_EQ(meteo.termsURL, "https://open-meteo.com/en/terms");
    EXPECT_FALSE(meteo.providesPressure);
    EXPECT_TRUE(meteo.dailyCoversWholeDay);
    EXPECT_FALSE(meteo.uvIsClearSky);

    // The server's record is Open-Meteo's with four fields replaced.
    WeatherProviderInfo server = info(ID::openMeteoServer);
    // The server record has no host of its own and a longer minimum interval than the public
    // Open-Meteo record.
    EXPECT_EQ(server.host, "");
    EXPECT_EQ(server.usageNote, std::nullopt);
    EXPECT_EQ(server.minimumInterval, std::chrono::seconds(1800));
    server.id = ID::openMeteo;
    server.host = meteo.host;
    server.usageNote = meteo.usageNote;
    server.minimumInterval = meteo.minimumInterval;
    // This comparison uses the record's `operator==`, so it passes only if every other field,
    // flags and texts included, already matches Open-Meteo's.
    EXPECT_EQ(server, meteo);
    // Shared once made.
    EXPECT_EQ(&info(ID::metNorway), &met);
}

// The server variant is not offered as a choice of its own: it maps to Open-Meteo and shares that
// label and description. Only MET Norway is offered to the user, and `isOpenMeteoEnabled` is
// expected to be false.
TEST(WeatherProviderInfo, ChoicesLabelsAndDescriptions) {
    EXPECT_EQ(choice(ID::openMeteoServer), ID::openMeteo);
    EXPECT_EQ(choice(ID::openMeteo), ID::openMeteo);
    EXPECT_EQ(choice(ID::metNorway), ID::metNorway);
    EXPECT_EQ(detailLabel(ID::metNorway), "Basic detail");
    EXPECT_EQ(detailLabel(ID::openMeteo), "More detail");
    EXPECT_EQ(detailLabel(ID::openMeteoServer), "More detail");
    EXPECT_TRUE(detailDescription(ID::metNorway).starts_with("Basic forecast: hour by hour"));
    EXPECT_EQ(detailDescription(ID::openMeteo), detailDescription(ID::openMeteoServer));
    EXPECT_EQ(userWeatherProviderChoices.size(), 1u);
    EXPECT_EQ(userWeatherProviderChoices[0], ID::metNorway);
    EXPECT_FALSE(isOpenMeteoEnabled);
}

// Rounding is half away from zero. For example, 12.5 at 0 decimals gives "13" and -12.5 gives
// "-13". Trailing zeros are dropped along with the point, so 179.99999 at 4 becomes "180". A value
// that rounds to zero loses its sign: -0.00001 and -0.0 both give "0". NaN also gives "0".
TEST(CoordinateText, RoundsHalvesAwayFromZeroAndDropsTrailingZeros) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[]{
        {40.41680, 4, "40.4168"}, {40.4, 4, "40.4"},        {3.0, 4, "3"},
        {-0.00001, 4, "0"},       {-0.0, 4, "0"},           {12.5, 0, "13"},
        {-12.5, 0, "-13"},        {59.91386, 4, "59.9139"}, {10.75, 4, "10.75"},
        {-3.7038, 2, "-3.7"},     {40.4251, 2, "40.43"},    {179.99999, 4, "180"},
        {-90, 4, "-90"},          {0.00005, 4, "0.0001"},   {-0.00005, 4, "-0.0001"},
        {1e-9, 4, "0"},           {100, 0, "100"},          {std::nan(""), 4, "0"},
    };
    // The streamed value and decimal count name the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(coordinateText(c.value, c.decimals), c.text) << c.value << " at " << c.decimals;
}

TEST(CoordinateText, IgnoresTheProcessLocale) {
    // `setlocale` may reuse its returned buffer on the next call, so the current locale name is
    // copied into `saved` before the switch.
    const char* before = std::setlocale(LC_ALL, nullptr);
    const std::string saved = before ? before : "C";
    // A German locale writes a decimal comma, so the output only stays "40.4168" if
    // `coordinateText` ignores the process locale. Machines without that locale skip the test.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    EXPECT_EQ(coordinateText(40.4168, 4), "40.4168");
    std::setlocale(LC_ALL, saved.c_str());
}

// An empty version becomes "dev", and an empty contact leaves the user agent without its
// parenthesised suffix. `userAgent` appends the contact as " (+contact)" only when one is
// installed.
TEST(ServiceContact, VersionAndAgentForms) {
    ServiceContact::install("", "");
    EXPECT_EQ(ServiceContact::appVersion(), "dev");
    EXPECT_EQ(ServiceContact::baseUserAgent(), "VarnelZuvuz/dev");
    EXPECT_EQ(ServiceContact::userAgent("dev"), "VarnelZuvuz/dev");
    ServiceContact::install("1.4.2", "https://varnel.test/contact");
    EXPECT_EQ(ServiceContact::appVersion(), "1.4.2");
    EXPECT_EQ(ServiceContact::baseUserAgent(), "VarnelZuvuz/1.4.2");
    EXPECT_EQ(ServiceContact::projectContact(), "https://varnel.test/contact");
    EXPECT_EQ(ServiceContact::userAgent(ServiceContact::appVersion()),
              "VarnelZuvuz/1.4.2 (+https://varnel.test/contact)");
    // Installs the empty pair again so that tests run afterwards see no version or contact.
    ServiceContact::install("", "");
}

// The run's variable wins over the package record when it is usable; a contact that would break
// the header, or is neither an e-mail nor a web address, is no contact at all, and a run's value
// of that kind leaves the package's contact in use and is kept as ignored.
TEST(ServiceContact, ChosenFromTheRunOrTheRecordAndOnlyWhenUsable) {
    using Source = ServiceContact::Source;
    struct Case {
        std::string_view recorded;
        // `nullptr` stands for an unset variable; an empty string is treated the same way, leaving
        // the package contact in use.
        const char* environment;
        std::string expected;
        Source source;
        std::string ignored;
    };
    // `longest` is 256 characters and is still accepted; `tooLong` is 257 and is rejected. These
    // two cases fix the length limit.
    const std::string longest = "a@" + std::string(254, 'b');
    const std::string tooLong = longest + "b";
    const Case cases[] = {
        {"", nullptr, "", Source::none, ""},
        {"ops@varnel.test", nullptr, "ops@varnel.test", Source::package, ""},
        {"ops@varnel.test", "", "ops@varnel.test", Source::package, ""},
        {"ops@varnel.test", "me@home.test", "me@home.test", Source::run, ""},
        {"", "https://varnel.test/contact", "https://varnel.test/contact", Source::run, ""},
        {"", "http://varnel.test", "http://varnel.test", Source::run, ""},
        {"", "me@home.test\r\nX-Injected: 1", "", Source::none, "me@home.test\r\nX-Injected: 1"},
        {"", "me@home.test (x)", "", Source::none, "me@home.test (x)"},
        {"", "me(x)@home.test", "", Source::none, "me(x)@home.test"},
        {"", "ops@", "", Source::none, "ops@"},
        {"", "@varnel.test", "", Source::none, "@varnel.test"},
        {"", "a@b@c", "", Source::none, "a@b@c"},
        {"", "varnel.test", "", Source::none, "varnel.test"},
        {"", "https://", "", Source::none, "https://"},
        {"", "https:///path", "", Source::none, "https:///path"},
        {"", "ftp://varnel.test", "", Source::none, "ftp://varnel.test"},
        {"", "m\u00E9@home.test", "", Source::none, "m\u00E9@home.test"},
        // The package's contact plus an unusable run contact: the package's stays in use.
        {"ops@varnel.test", "bob", "ops@varnel.test", Source::package, "bob"},
        {"ops@varnel.test", "not a contact", "ops@varnel.test", Source::package, "not a contact"},
        // Neither usable: nothing is named, and the run's value is still the one ignored.
        {"ops", "bob", "", Source::none, "bob"},
        {"ops", "me@home.test", "me@home.test", Source::run, ""},
        {"", longest.c_str(), longest, Source::run, ""},
        {"", tooLong.c_str(), "", Source::none, tooLong},
    };
    // Each case is checked through all three functions. `where` names the recorded and run values
    // so a failure shows which inputs caused it.
    for (const Case& c : cases) {
        const std::string where =
            std::string(c.recorded) + " | " + (c.environment ? c.environment : "(unset)");
        EXPECT_EQ(ServiceContact::chosen(c.recorded, c.environment), c.expected) << where;
        EXPECT_EQ(ServiceContact::sourceOf(c.recorded, c.environment), c.source) << where;
        EXPECT_EQ(ServiceContact::ignoredRunContact(c.environment), c.ignored) << where;
    }
}

// A validator set with nothing in it stores as "{}" and reads back equal. Ordered JSON keeps
// insertion order, so the stored form lists `lastModified` before `etag`.
TEST(CacheValidators, StoredFormAndUnsafeValues) {
    using Json = nlohmann::ordered_json;
    const CacheValidators none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(toJSON(none).dump(), "{}");
    EXPECT_EQ(cacheValidatorsFromJSON(Json::object()), none);

    const CacheValidators both{"Sat, 12 Dec 2026 10:00:00 GMT", "\"abc\""};
    EXPECT_FALSE(both.isEmpty());
    EXPECT_EQ(toJSON(both).dump(), R"({"lastModified":"Sat, 12 Dec 2026 10:00:00 GMT","etag":"\"abc\""})");
    EXPECT_EQ(cacheValidatorsFromJSON(toJSON(both)), both);
    EXPECT_EQ(cacheValidatorsFromJSON(Json::parse(R"({"etag":"x"})")), (CacheValidators{std::nullopt, "x"}));
    // A JSON null is read as an absent value. A value of the wrong type fails the whole decode
    // with `wrongType` and names the key.
    EXPECT_EQ(cacheValidatorsFromJSON(Json::parse(R"({"etag":null})")), none);
    EXPECT_EQ(cacheValidatorsFromJSON(Json::parse(R"({"etag":7})")),
              std::unexpected(DecodingError{DecodingProblem::wrongType, "etag"}));
    // A hand-edited cache cannot smuggle a header into the next request.
    EXPECT_EQ(cacheValidatorsFromJSON(Json::parse(R"({"lastModified":"x\r\nCookie: a=b","etag":"y"})")),
              (CacheValidators{std::nullopt, "y"}));
}

}  // namespace weather_provider_info_tests
}  // namespace varnel
