/*
 * Tests the rules behind the weather settings screen: which provider is described, given the
 * stored choice and whether Open-Meteo is offered, which refresh intervals are allowed, and the
 * exact texts of the privacy note, the interval note and the service footer. offersOpenMeteo is
 * computed first from the server access and the direct-asking flag, and its result feeds
 * describedProvider and serviceChoices. Intervals, notes and footers are keyed on the described
 * provider, not the stored one, so a stored value can read differently once a server appears or
 * goes away.
 */
#include "UI/Weather/WeatherSettingsRules.h"

#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherProviderInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace varnel {
namespace weather_settings_rules_tests {

using namespace WeatherSettingsRules;
using ID = WeatherProviderID;

// Sets only the base URL and the Open-Meteo offer, and leaves every other field at its default;
// callers pass unusual addresses to see how the note treats them.
WeatherServerAccess server(std::string baseURL = "https://weather.varnel.test", bool offers = true) {
    WeatherServerAccess access;
    access.baseURL = std::move(baseURL);
    access.offersOpenMeteo = offers;
    return access;
}

// Keeps only the minutes of each row, in order, so row lists can be compared as plain numbers.
std::vector<std::int64_t> minutesOf(const std::vector<IntervalRow>& rows) {
    std::vector<std::int64_t> minutes;
    for (const IntervalRow& row : rows)
        minutes.push_back(row.minutes);
    return minutes;
}

TEST(WeatherSettingsRulesTests, TheDescribedProviderFollowsTheChoiceTheOfferAndTheServer) {
    const WeatherServerAccess access = server();
    const WeatherServerAccess refusing = server("https://weather.varnel.test", false);
    // One scenario per row: the stored choice, the server (null for none), whether the store asks
    // Open-Meteo directly, and the expected described provider and number of service choices.
    struct Case {
        const char* name;
        ID chosen;
        const WeatherServerAccess* server;
        bool storeAsksDirectly;
        ID described;
        std::size_t rows;
    };
    for (const Case& c : std::vector<Case>{
             {"production: MET Norway alone", ID::metNorway, nullptr, false, ID::metNorway, 1},
             {"production: a stored Open-Meteo still reads as MET Norway", ID::openMeteo, nullptr, false,
              ID::metNorway, 1},
             {"directly", ID::openMeteo, nullptr, true, ID::openMeteo, 2},
             {"a stored server route reads like Open-Meteo", ID::openMeteoServer, nullptr, true,
              ID::openMeteo, 2},
             {"through the server", ID::openMeteo, &access, false, ID::openMeteoServer, 2},
             {"stored server route with a server", ID::openMeteoServer, &access, false, ID::openMeteoServer,
              2},
             {"a server that offers no Open-Meteo", ID::openMeteo, &refusing, false, ID::metNorway, 1},
             {"MET Norway chosen beside a server", ID::metNorway, &access, true, ID::metNorway, 2},
         }) {
        SCOPED_TRACE(c.name);
        // In these cases the offer is false with no server and no direct asking, and also with a
        // server that refuses; it is true with an offering server or with direct asking.
        const bool offered = offersOpenMeteo(c.server, c.storeAsksDirectly);
        // When Open-Meteo is offered, a stored Open-Meteo or server route is described as the
        // server route if a server is given and as direct Open-Meteo otherwise; when it is not
        // offered, both read as MET Norway.
        EXPECT_EQ(describedProvider(c.chosen, c.server, offered), c.described);
        EXPECT_EQ(serviceChoices(offered).size(), c.rows);
    }
    // Without the offer, MET Norway is the only row to choose from.
    EXPECT_EQ(serviceChoices(false), std::vector<ID>{ID::metNorway});
    // The label joins the provider and its level of detail with a middle dot.
    EXPECT_EQ(serviceLabel(ID::metNorway), "MET Norway \u00B7 Basic detail");
}

TEST(WeatherSettingsRulesTests, IntervalsAreNormalisedToTheFirstChoiceOfTheDescribedProvider) {
    // A value is kept only if it is one of the described provider's rows; otherwise the first row
    // is used, so 15 is not a MET Norway row and becomes 30.
    EXPECT_EQ(normalisedInterval(15, ID::metNorway), 30);
    EXPECT_EQ(normalisedInterval(45, ID::openMeteo), 15) << "the first choice, not the nearest";
    EXPECT_EQ(normalisedInterval(120, ID::metNorway), 120);
    // Open-Meteo directly with 15 minutes, then a server appears: 30, and no 15-minute row.
    EXPECT_EQ(normalisedInterval(15, ID::openMeteo), 15);
    // The same stored 15 becomes 30 on the server route, because that route has no 15-minute row.
    EXPECT_EQ(normalisedInterval(15, ID::openMeteoServer), 30);
    EXPECT_EQ(minutesOf(intervalRows(ID::openMeteo)), (std::vector<std::int64_t>{15, 30, 60, 120, 180}));
    EXPECT_EQ(minutesOf(intervalRows(ID::openMeteoServer)), (std::vector<std::int64_t>{30, 60, 120, 180}));
    // Open-Meteo (15) → MET Norway gives 30; back to Open-Meteo keeps 30.
    const std::int64_t onMET = normalisedInterval(15, ID::metNorway);
    // Normalising does not restore the earlier 15: 30 is a valid Open-Meteo row, so it is kept.
    EXPECT_EQ(normalisedInterval(onMET, ID::openMeteo), 30);
    const std::vector<IntervalRow> rows = intervalRows(ID::metNorway);
    ASSERT_EQ(rows.size(), 4u);
    // Labels put a narrow no-break space between number and unit, and whole hours are written in
    // hours.
    EXPECT_EQ(rows[0], (IntervalRow{30, "30\u202Fmin"}));
    EXPECT_EQ(rows[1], (IntervalRow{60, "1\u202Fh"}));
}

TEST(WeatherSettingsRulesTests, PrivacyNoteSaysWhoIsAskedHowOftenAndWhatTheyReceive) {
    // The last two arguments are the contact's source and its text; later calls leave them at
    // their defaults.
    const std::string hourly =
        privacyNote(ID::metNorway, 60, nullptr, "en", ServiceContact::Source::none, "");
    EXPECT_EQ(
        hourly,
        "To show the weather, Varnel asks MET Norway (api.met.no) for your locations’ forecast, at most once "
        "an "
        "hour and only while you’re using this computer. MET Norway receives the position of each location "
        "(the center of the city you chose, or about 11\u202Fkm around it if you enter coordinates) and this "
        "computer’s IP address. Neither your name nor any identifier is sent. When it’s off, Varnel doesn’t "
        "connect to any weather service.");
    // 120 minutes reads as 2 h, while 60 reads as "once an hour".
    EXPECT_NE(privacyNote(ID::metNorway, 120, nullptr, "en").find("at most once every 2\u202Fh and"),
              std::string::npos);

    const WeatherServerAccess access = server();
    const std::string viaServer = privacyNote(ID::openMeteoServer, 15, &access, "en");
    EXPECT_TRUE(
        viaServer.starts_with("To show the weather, Varnel asks its server (weather.varnel.test) for "
                              "Open-Meteo’s forecast for your locations, at most once every 30\u202Fmin and"))
        << "a stored 15 reads as the server's 30 minutes: " << viaServer;
    // The server note also says who is asked when the server is not used, and it mentions the
    // token that identifies the computer.
    EXPECT_NE(viaServer.find("Varnel asks MET Norway (api.met.no) instead."), std::string::npos);
    EXPECT_NE(viaServer.find("token, which identifies this computer"), std::string::npos);
    EXPECT_NE(privacyNote(ID::openMeteoServer, 60, &access, "en").find("at most once an hour"),
              std::string::npos);

    // A port, user info, a query, a path or plain http each leave the host empty in the note,
    // instead of quoting the address as given.
    for (const char* address : {"https://weather.varnel.test:8443", "https://user@weather.varnel.test",
                                "https://weather.varnel.test/?a=1", "https://weather.varnel.test/v1",
                                "http://weather.varnel.test"}) {
        SCOPED_TRACE(address);
        const WeatherServerAccess odd = server(address);
        EXPECT_NE(privacyNote(ID::openMeteoServer, 60, &odd, "en").find("its server () for"),
                  std::string::npos);
    }
}

TEST(WeatherSettingsRulesTests, NotesJoinTheirSentencesAsTheLanguageDoes) {
    const std::string english = intervalNote(ID::metNorway, "en");
    EXPECT_EQ(
        english,
        "MET Norway doesn’t update its data more often than every 30\u202Fmin; asking sooner wouldn’t bring "
        "new data. In power-saver mode or with a low battery, Varnel asks half as often; with the battery "
        "nearly empty, the screen off, or the session locked, never.");
    // The minimum named is the first interval row of each described provider: 15 minutes directly
    // and 30 minutes through the server.
    EXPECT_NE(intervalNote(ID::openMeteo, "en").find("every 15\u202Fmin;"), std::string::npos);
    EXPECT_NE(intervalNote(ID::openMeteoServer, "en").find("every 30\u202Fmin;"), std::string::npos);
    // Under zh-Hans the sentences are joined with no space after the full stop, while the sentence
    // text in the test stays English.
    const std::string chinese = intervalNote(ID::metNorway, "zh-Hans");
    EXPECT_NE(chinese.find("new data.In power-saver"), std::string::npos) << chinese;
    EXPECT_NE(privacyNote(ID::metNorway, 60, nullptr, "zh-Hans").find("computer.MET Norway receives"),
              std::string::npos);
}

TEST(WeatherSettingsRulesTests, TheServiceFooterDescribesTheDescribedProvider) {
    const std::vector<std::string> met = serviceFooter(ID::metNorway);
    // MET Norway's footer is its detail description followed by the note that the visibility row
    // is hidden.
    ASSERT_EQ(met.size(), 2u) << "a description and the note on missing rows";
    EXPECT_EQ(met[0], detailDescription(ID::metNorway));
    EXPECT_EQ(met[1], "MET Norway doesn’t provide visibility: that row isn’t shown.");
    EXPECT_EQ(serviceFooter(ID::openMeteo).size(), 3u) << "Open-Meteo directly adds its usage note";
    EXPECT_EQ(serviceFooter(ID::openMeteoServer).size(), 2u);
    // Without a contact MET Norway is not asked, and its footer begins by saying so.
    const std::vector<std::string> anonymous = serviceFooter(ID::metNorway, false);
    ASSERT_EQ(anonymous.size(), met.size() + 1);
    EXPECT_EQ(anonymous.front(), WeatherError::noServiceContact().message());
    EXPECT_TRUE(std::equal(met.begin(), met.end(), anonymous.begin() + 1));
    EXPECT_EQ(serviceFooter(ID::openMeteoServer, false).size(), 2u);
    // A run's unusable VARNEL_SERVICE_CONTACT is said to be ignored, first, whatever else follows.
    const std::vector<std::string> ignored = serviceFooter(ID::metNorway, true, "bob");
    ASSERT_EQ(ignored.size(), met.size() + 1);
    EXPECT_EQ(
        ignored.front(),
        "VARNEL_SERVICE_CONTACT (\u201Cbob\u201D) is ignored: it is neither an e-mail nor a web address.");
    EXPECT_TRUE(std::equal(met.begin(), met.end(), ignored.begin() + 1));
    const std::vector<std::string> nothingLeft = serviceFooter(ID::metNorway, false, "bob");
    ASSERT_EQ(nothingLeft.size(), met.size() + 2);
    // When both apply, the ignored-contact note comes first, then the no-contact message, then the
    // usual rows.
    EXPECT_EQ(nothingLeft[1], WeatherError::noServiceContact().message());
}

}  // namespace weather_settings_rules_tests
}  // namespace varnel
