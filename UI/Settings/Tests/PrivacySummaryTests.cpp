// The privacy summary's items: their order, the states of every switch, the state keys winning
// over a translation of their English, the update host in the updates detail, and what the weather
// texts say of the contact the requests name and of the online search.
#include "UI/Settings/PrivacySummary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/TextCatalog.h"
#include "Foundation/UUID.h"
#include "UI/Weather/WeatherSettingsRules.h"
#include "Weather/Service/METNorwayProvider.h"
#include "Weather/Service/WeatherRequest.h"

namespace varnel {
namespace privacy_summary_tests {

using PrivacySummary::Kind;

std::vector<std::string> states(const std::array<PrivacySummary::Item, 3>& items) {
    return {items[0].state, items[1].state, items[2].state};
}

TEST(PrivacySummary, ItemsAndStates) {
    const auto off = PrivacySummary::items(false, false, false, "updates.example.org");
    EXPECT_EQ(off[0].kind, Kind::publicAddress);
    EXPECT_EQ(off[1].kind, Kind::weather);
    EXPECT_EQ(off[2].kind, Kind::updates);
    EXPECT_EQ(states(off), (std::vector<std::string>{"Off", "Off", "Only when you ask"}));
    EXPECT_FALSE(off[0].isOn || off[1].isOn || off[2].isOn);
    const auto on = PrivacySummary::items(true, true, true, "updates.example.org");
    EXPECT_EQ(states(on), (std::vector<std::string>{"On", "On", "Automatic"}));
    EXPECT_TRUE(on[0].isOn && on[1].isOn && on[2].isOn);
    EXPECT_EQ(on[2].title, "Updates");
    EXPECT_NE(on[2].detail.find("Asks updates.example.org whether"), std::string::npos) << on[2].detail;
    EXPECT_NE(on[1].detail.find("1\u202Fkm (11\u202Fkm"), std::string::npos) << on[1].detail;
    EXPECT_FALSE(PrivacySummary::intro().empty());
    EXPECT_EQ(&PrivacySummary::intro(), &PrivacySummary::intro());
}

TEST(PrivacySummary, WeatherRoundingIsWhatTheRequestsCarry) {
    // The decimals of the latitude that the forecast request names, for a place of each origin at
    // a position with no zero among its digits.
    const auto requestDecimals = [](WeatherLocation::Origin origin) -> std::size_t {
        const WeatherLocation place(UUID::random(), "Here", "", std::nullopt, 59.91273, 10.74619,
                                    std::nullopt, "UTC", origin);
        const auto request = METNorwayProvider().makeRequest(std::span(&place, 1), std::nullopt);
        if (!request) return 0;
        const std::optional<URLParts> parts = splitURL(request->url);
        if (!parts) return 0;
        for (const QueryItem& item : parts->query)
            if (item.name == "lat") {
                const std::size_t point = item.value.find('.');
                return point == std::string::npos ? 0 : item.value.size() - point - 1;
            }
        return 0;
    };
    const auto kilometres = [](std::size_t decimals) {
        return std::to_string(std::llround(111.2 / std::pow(10.0, static_cast<double>(decimals)))) +
               "\u202Fkm";
    };
    const std::string city = kilometres(requestDecimals(WeatherLocation::Origin::city));
    const std::string typed = kilometres(requestDecimals(WeatherLocation::Origin::coordinates));
    EXPECT_EQ(city, "1\u202Fkm");
    EXPECT_EQ(typed, "11\u202Fkm");
    // The privacy summary and the weather settings say the same distances.
    EXPECT_EQ(WeatherSettingsRules::roundingText(WeatherLocation::Origin::city), city);
    EXPECT_EQ(WeatherSettingsRules::roundingText(WeatherLocation::Origin::coordinates), typed);
    const std::string detail = PrivacySummary::items(false, true, false, "updates.example.org")[1].detail;
    EXPECT_NE(detail.find("about " + city + " (" + typed + " if you typed"), std::string::npos) << detail;
}

// The weather item and the weather settings' privacy note against where the contact comes from
// (none: no request at all; the package's: the distributor's; the run's: usually the user's own,
// which the service sees) and whether this build searches for cities online.
TEST(PrivacySummary, WeatherTextsSayWhatTheRequestsNameAndWhereTheSearchGoes) {
    using Source = ServiceContact::Source;
    const std::string noIdentifier = "Neither your name nor any identifier is sent.";
    const std::string searchOnline = "only when you click \u201CSearch Online\u201D.";
    struct Case {
        const char* name;
        PrivacySummary::WeatherReach reach;
        std::string contactSentence;  // in both texts; empty: none
    };
    const Case cases[] = {
        {"no contact", {Source::none, "", false}, ""},
        {"the package's",
         {Source::package, "ops@distributor.test", false},
         "Each request also names Varnel\u2019s version and the contact address of whoever distributes this "
         "copy (ops@distributor.test), not yours."},
        {"the run's, with online search",
         {Source::run, "me@home.test", true},
         "Each request also names Varnel\u2019s version and the contact address given in "
         "VARNEL_SERVICE_CONTACT (me@home.test), so MET Norway sees that address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string detail = PrivacySummary::weatherDetail(c.reach);
        const std::string note = WeatherSettingsRules::privacyNote(
            WeatherProviderID::metNorway, 60, nullptr, "en", c.reach.contactSource, c.reach.contact);
        EXPECT_EQ(detail.find("click the button"), std::string::npos) << detail;
        EXPECT_EQ(detail.find(searchOnline) != std::string::npos, c.reach.onlineSearch) << detail;
        if (c.contactSentence.empty()) {
            EXPECT_TRUE(detail.ends_with("Without a contact address, this copy asks for no forecast."))
                << detail;
            EXPECT_NE(note.find(noIdentifier), std::string::npos) << note;
        } else {
            EXPECT_TRUE(detail.ends_with(c.contactSentence)) << detail;
            EXPECT_NE(note.find(c.contactSentence), std::string::npos) << note;
            EXPECT_EQ(note.find(noIdentifier), std::string::npos) << note;
        }
    }
    // This build's own transport reaches no geocoding service: its texts promise no search button.
    EXPECT_FALSE(PrivacySummary::WeatherReach::current().onlineSearch);
}

TEST(PrivacySummary, StatesAreLookedUpByTheirKeys) {
    TextCatalog& catalog = TextCatalog::shared();
    ASSERT_TRUE(catalog
                    .loadDocument(
                        R"({"privacy.updates.on": "Automatiques", "On": "Activé", "Off": "Désactivé"})", "fr")
                    .has_value());
    const auto items = PrivacySummary::items(true, false, true, "updates.example.org");
    ASSERT_TRUE(catalog.load({}, "en").has_value());
    EXPECT_EQ(items[2].state, "Automatiques");
    // A translation of the word alone does not reach the states.
    EXPECT_EQ(items[0].state, "On");
    EXPECT_EQ(items[1].state, "Off");
}

}  // namespace privacy_summary_tests
}  // namespace varnel
