// The locations section's rules: the local search on every change of the text (with its one shared
// index load, cancellation and the newest search's matches kept), the unavailable index, adding from
// coordinates, leaving the screen, the list's edits through the section, and its texts.
#include <gtest/gtest.h>

#include <atomic>

#include "Foundation/ManualExecutor.h"
#include "UI/Weather/LocationsSectionModel.h"
#include "UI/Weather/Tests/Support/LocationsFixtures.h"
#include "Weather/Service/URLSessionTransport.h"

namespace varnel {
namespace locations_section_model_tests {

using testing::HeldJobs;
using testing::SettingsStore;

// Names of the matches in order, for comparing results with plain string vectors.
std::vector<std::string> namesOf(const std::vector<CityMatch>& matches) {
    std::vector<std::string> names;
    for (const CityMatch& match : matches)
        names.push_back(match.name);
    return names;
}

// Each test gets one settings store, a main executor and held background jobs that run only when
// the test asks. It also counts index loads and onChange calls.
class LocationsSectionModelTests : public ::testing::Test {
protected:
    /// The section with the production inputs (no server access, the standard transport) over
    /// `index`, its loads counted.
    std::shared_ptr<LocationsSectionModel> section(
        std::shared_ptr<const CityIndex> index = testing::smallIndex()) {
        LocationsSectionInputs inputs;
        inputs.settings = store.binding();
        // Each call counts one load and returns the same index, so tests can require that several
        // searches shared one load.
        inputs.loadIndex = [this, index] {
            ++loads;
            return index;
        };
        inputs.main = &main;
        inputs.background = &background;
        auto model = LocationsSectionModel::make(std::move(inputs));
        model->onChange = [this] { ++changes; };
        return model;
    }

    /// Runs the main thread's jobs and the background's, oldest first, until neither has any.
    void settle() {
        // One main pass, then one background job, repeated while a background job ran. A finished
        // background job may post work to the main thread that queues further background jobs.
        do
            main.runUntilIdle();
        while (background.run());
    }

    SettingsStore store;
    ManualExecutor main;
    HeldJobs background;
    std::atomic<int> loads = 0;
    int changes = 0;
};

TEST_F(LocationsSectionModelTests, TwoFoldedCharactersSearchOverOneSharedLoad) {
    const auto model = section();
    // A single character starts nothing: no search, no queued background job and no index load
    // held.
    model->setQuery("m");
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(background.pending(), 0u);
    EXPECT_FALSE(model->holdsIndexLoad());

    model->setQuery("ma");
    // Both texts are set before anything runs, and loads stays at 1 after settling.
    model->setQuery("mad");  // before the index is ready: the same load serves it
    EXPECT_TRUE(model->isSearching());
    settle();
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(namesOf(model->results()), (std::vector<std::string>{"Madrid", "Madridejos"}));

    // Upper-case text finds the same cities plus Málaga, so case and accents are folded, and the
    // loaded index is reused (loads stays 1).
    model->setQuery("MA");  // the index folds the text itself
    settle();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(namesOf(model->results()), (std::vector<std::string>{"Madrid", "Madridejos", "M\u00e1laga"}));

    // One letter with a space on each side: two characters as typed, one folded. No search; the
    // matches empty.
    model->setQuery(" a ");
    EXPECT_FALSE(model->isSearching());
    EXPECT_TRUE(model->results().empty());
    settle();
    EXPECT_TRUE(model->results().empty());

    // At most six matches.
    model->setQuery("r");
    model->setQuery("e");
    // Seven index lines all match "aa", and the results are cut to six.
    const auto many =
        section(std::make_shared<const CityIndex>(testing::cityLine("Aa", "aa", "XX", "1", "1", "UTC") +
                                                      testing::cityLine("Ab", "aab", "XX", "1", "1", "UTC") +
                                                      testing::cityLine("Ac", "aac", "XX", "1", "1", "UTC") +
                                                      testing::cityLine("Ad", "aad", "XX", "1", "1", "UTC") +
                                                      testing::cityLine("Ae", "aae", "XX", "1", "1", "UTC") +
                                                      testing::cityLine("Af", "aaf", "XX", "1", "1", "UTC") +
                                                      testing::cityLine("Ag", "aag", "XX", "1", "1", "UTC"),
                                                  "en"));
    many->setQuery("aa");
    settle();
    EXPECT_EQ(many->results().size(), 6u);
}

// A search that found nothing says so, with the next step; a search still running, one with
// matches and a text too short to search say nothing.
TEST_F(LocationsSectionModelTests, ACityTheListLacksIsToldWithTheNextStep) {
    // The note stays empty while searching, appears once a search finds nothing (quoting the
    // text), and stays empty when there are matches or the text is a single character.
    const auto model = section();
    model->setQuery("zzq");
    EXPECT_EQ(model->noMatchNote(), std::nullopt) << "still searching";
    settle();
    EXPECT_EQ(model->noMatchNote(),
              "No city in the list matches \u201czzq\u201d; check the spelling or enter coordinates.");
    model->setQuery("mad");
    settle();
    EXPECT_EQ(model->noMatchNote(), std::nullopt);
    model->setQuery("z");
    EXPECT_EQ(model->noMatchNote(), std::nullopt);
}

TEST_F(LocationsSectionModelTests, ASearchCancelledBeforeTheIndexIsReadyChangesNothing) {
    const auto model = section();
    model->setQuery("be");
    // The load already started still runs once, but the cancelled "be" search applies no matches.
    model->setQuery("b");  // cancels it
    settle();
    EXPECT_TRUE(model->results().empty());
    EXPECT_EQ(loads, 1);

    model->setQuery("ma");
    model->leave();  // leaving the screen cancels too; the running load still ends
    settle();
    EXPECT_TRUE(model->results().empty());
    EXPECT_FALSE(model->isSearching());
}

TEST_F(LocationsSectionModelTests, SearchesFinishingOutOfOrderLeaveTheNewerTextsMatches) {
    const auto model = section();
    model->setQuery("ma");
    settle();
    const std::vector<std::string> first = namesOf(model->results());

    // "be" is scanned; before its matches reach the main thread the text becomes "berl".
    model->setQuery("be");
    main.runUntilIdle();
    // Runs the scan for "be". Its result is posted to the main thread but not yet applied.
    ASSERT_TRUE(background.run());
    model->setQuery("berl");
    main.runUntilIdle();  // the matches of "be" arrive first: a superseded search applies nothing
    EXPECT_EQ(namesOf(model->results()), first);
    // Still searching, because the scan for "berl" has not run yet.
    EXPECT_TRUE(model->isSearching());
    ASSERT_TRUE(background.run());
    main.runUntilIdle();
    EXPECT_EQ(namesOf(model->results()), std::vector<std::string>{"Berlin"});
    EXPECT_FALSE(model->isSearching());

    // Two searches queued on the background: the newer one run first, the older one after it.
    model->setQuery("bern");
    main.runUntilIdle();
    model->setQuery("berg");
    main.runUntilIdle();
    ASSERT_EQ(background.pending(), 2u);
    // runLast runs the newer "berg" scan first, and its matches are applied.
    ASSERT_TRUE(background.runLast());
    main.runUntilIdle();
    EXPECT_EQ(namesOf(model->results()), std::vector<std::string>{"Bergen"});
    // The older "bern" scan finishes afterwards and is discarded, so Bergen stays.
    ASSERT_TRUE(background.run());
    main.runUntilIdle();
    EXPECT_EQ(namesOf(model->results()), std::vector<std::string>{"Bergen"});
}

TEST_F(LocationsSectionModelTests, AnUnavailableIndexShowsTheNoteAndCoordinatesStillAdd) {
    // loadIndex returns null, so the section marks the index unavailable and starts no further
    // searches.
    const auto model = section(nullptr);
    model->setQuery("ma");
    settle();
    EXPECT_TRUE(model->indexUnavailable());
    EXPECT_EQ(model->unavailableNote(),
              "The city list on this computer isn\u2019t available; enter coordinates.");
    model->setQuery("mad");  // no further search
    EXPECT_FALSE(model->isSearching());
    EXPECT_EQ(background.pending(), 0u);

    model->setShowsCoordinates(true);
    model->setLatitude("40,4");
    // A decimal comma and padding are accepted, as in parseCoordinate.
    model->setLongitude(" 45 ");
    EXPECT_TRUE(model->canAddCoordinates());
    // Adding is not finished on return: addingCoordinates is true and canAddCoordinates false
    // until the queued work settles.
    model->addCoordinates();
    EXPECT_TRUE(model->addingCoordinates());
    EXPECT_FALSE(model->canAddCoordinates());
    settle();
    ASSERT_EQ(store.settings.locations.size(), 1u);
    const WeatherLocation& added = store.settings.locations[0];
    // With no name typed the place is called "Location" with an empty detail. Without an index the
    // zone comes from the longitude: 45° east is 3 hours ahead, which the tz database writes as
    // Etc/GMT-3 (the sign is inverted).
    EXPECT_EQ(added.name, "Location");
    EXPECT_EQ(added.detail, "");
    EXPECT_EQ(added.timeZoneID, "Etc/GMT-3");
    EXPECT_EQ(added.origin, WeatherLocation::Origin::coordinates);
    EXPECT_DOUBLE_EQ(added.latitude(), 40.4);
    // As the only place, it becomes main.
    EXPECT_EQ(store.settings.primaryLocationID, added.id);
    // After the add the form closes and its latitude, longitude and name fields are emptied.
    EXPECT_FALSE(model->showsCoordinates());
    EXPECT_FALSE(model->addingCoordinates());
    EXPECT_EQ(model->latitude() + model->longitude() + model->coordinateName(), "");
    EXPECT_TRUE(model->indexUnavailable());  // stays for as long as the section lives
}

TEST_F(LocationsSectionModelTests, CoordinatesTakeTheZoneOfTheIndexAndTheTrimmedName) {
    // With the index available the zone comes from it ("Europe/Madrid" near 40.42, −3.7), and the
    // name is trimmed of spaces and tabs.
    const auto model = section();
    model->setCoordinateName(" \tHome ");
    model->setLatitude("40.42");
    model->setLongitude("\u22123,7");
    model->addCoordinates();
    model->addCoordinates();  // a second one while the first runs does nothing
    settle();
    ASSERT_EQ(store.settings.locations.size(), 1u);
    EXPECT_EQ(store.settings.locations[0].name, "Home");
    EXPECT_EQ(store.settings.locations[0].timeZoneID, "Europe/Madrid");
    EXPECT_DOUBLE_EQ(store.settings.locations[0].longitude(), -3.7);

    // An out-of-range latitude, a trailing letter, and empty fields each block adding, and
    // addCoordinates then starts nothing.
    for (const auto& [latitude, longitude] :
         {std::pair("90.01", "0"), std::pair("12N", "0"), std::pair("", "")}) {
        model->setLatitude(latitude);
        model->setLongitude(longitude);
        EXPECT_FALSE(model->canAddCoordinates()) << latitude;
        model->addCoordinates();
        EXPECT_FALSE(model->addingCoordinates()) << latitude;
    }
}

TEST_F(LocationsSectionModelTests, AChosenMatchIsAddedAndEmptiesTheFieldAndTheMatches) {
    const auto model = section();
    model->setQuery("rom");
    settle();
    ASSERT_EQ(namesOf(model->results()), std::vector<std::string>{"Roma"});
    const std::size_t writesBefore = store.writes.size();
    // Adding a match empties the text and both lists of matches, saves one place labelled "ROMA",
    // and records two writes.
    model->addMatch(model->results()[0]);
    EXPECT_EQ(model->query(), "");
    EXPECT_TRUE(model->results().empty());
    EXPECT_TRUE(model->onlineResults().empty());
    ASSERT_EQ(store.settings.locations.size(), 1u);
    EXPECT_EQ(store.settings.locations[0].shortLabel, "ROMA");
    EXPECT_EQ(store.writes.size(), writesBefore + 2);  // the list, then the main id

    const UUID roma = store.settings.locations[0].id;
    // Rename through the section follows the same label rule as labelFor.
    model->rename(roma, "z\u00fcrich");
    EXPECT_EQ(store.settings.locations[0].shortLabel, "ZURI");
    // Removing the only place also clears the main id.
    model->remove(roma);
    EXPECT_TRUE(store.settings.locations.empty());
    EXPECT_FALSE(store.settings.primaryLocationID);
}

TEST_F(LocationsSectionModelTests, AFullListDisablesEveryWayOfAdding) {
    // Ten saved places: valid coordinates still can't be added, a match is ignored, and the footer
    // states the limit.
    for (int n = 0; n < 10; ++n)
        store.settings.locations.push_back(testing::place("Place " + std::to_string(n)));
    const auto model = section();
    EXPECT_TRUE(model->isFull());
    model->setLatitude("1");
    model->setLongitude("1");
    EXPECT_FALSE(model->canAddCoordinates());
    model->addMatch(CityMatch{"Bern", std::nullopt, "CH", "", 46.95, 7.45, std::nullopt, "Europe/Zurich", 0});
    EXPECT_EQ(store.settings.locations.size(), 10u);
    EXPECT_TRUE(model->footerText().ends_with("Up to 10 locations."));
}

TEST_F(LocationsSectionModelTests, OnlineSearchIsOfferedOnlyWhereItsRouteCanBeReached) {
    // The production inputs: no server access, the standard transport, which refuses the geocoding host.
    const auto production = section();
    production->setQuery("madrid");
    EXPECT_FALSE(production->offersOnlineSearch());
    EXPECT_FALSE(production->showsOnlineButton());
    EXPECT_FALSE(production->searchNote());
    production->searchOnline();
    EXPECT_FALSE(production->searchingOnline());

    auto server = std::make_shared<WeatherServerAccess>();
    server->baseURL = "https://forecast.test/";
    const auto route = [&](bool offers, std::shared_ptr<WeatherServerAccess> access,
                           std::shared_ptr<WeatherTransport> transport) {
        LocationsSectionInputs inputs;
        inputs.settings = store.binding();
        inputs.server = std::move(access);
        inputs.offersOnlineSearch = offers;
        inputs.onlineTransport = std::move(transport);
        inputs.main = &main;
        inputs.background = &background;
        return LocationsSectionModel::make(std::move(inputs));
    };
    // Server access alone is not enough: online search on the server route also needs
    // offersOnlineSearch.
    EXPECT_FALSE(route(false, server, nullptr)->offersOnlineSearch());
    const auto viaServer = route(true, server, nullptr);
    ASSERT_TRUE(viaServer->onlineRoute());
    EXPECT_TRUE(viaServer->onlineRoute()->isServer());
    EXPECT_TRUE(viaServer->searchNote()->find("(forecast.test)") != std::string::npos);
    EXPECT_EQ(viaServer->unavailableNote(),
              "The city list on this computer isn\u2019t available; use \u201cSearch Online\u201d or enter "
              "coordinates.");
    // Without a search token no search starts.
    viaServer->setQuery("madrid");
    viaServer->searchOnline();
    EXPECT_FALSE(viaServer->searchingOnline());

    // The direct route needs a transport that admits the geocoding host. Before the host is
    // inserted, no search is offered.
    auto admitting = std::make_shared<URLSessionTransport>();
    EXPECT_FALSE(route(false, nullptr, admitting)->offersOnlineSearch());
    admitting->allowed.insert(std::string(OnlineCitySearch::host));
    const auto direct = route(false, nullptr, admitting);
    EXPECT_EQ(direct->onlineRoute(), OnlineCitySearch::Route::direct());
    EXPECT_EQ(direct->searchNote(),
              "The normal search stays on this computer. \u201cSearch Online\u201d sends what "
              "you typed to Open-Meteo (geocoding-api.open-meteo.com).");
    // The button shows for " a " but not for "a".
    direct->setQuery(" a ");
    EXPECT_TRUE(direct->showsOnlineButton());
    direct->setQuery("a");
    EXPECT_FALSE(direct->showsOnlineButton());
}

// On the server route a throttle gives whole minutes rounded up with at least one (10 s and 0 give
// 1, 61 gives 2), and 5 when no wait is given. A 401 there names the token. Other cases use the
// error's own message.
TEST(LocationsSectionTexts, ErrorLinesAttributionAndNotes) {
    struct Case {
        WeatherError error;
        bool server;
        std::string text;
    };
    const Case cases[] = {
        {WeatherError::throttled(), true, "Too many searches. Try again in 5\u202fmin."},
        {WeatherError::throttled(10), true, "Too many searches. Try again in 1\u202fmin."},
        {WeatherError::throttled(61), true, "Too many searches. Try again in 2\u202fmin."},
        {WeatherError::throttled(0), true, "Too many searches. Try again in 1\u202fmin."},
        {WeatherError::throttled(120), true, "Too many searches. Try again in 2\u202fmin."},
        {WeatherError::throttled(30), false, WeatherError::throttled(30).message()},
        {WeatherError::rejected(401), true,
         "The server didn\u2019t accept the search token. Try again later."},
        {WeatherError::rejected(404), true, WeatherError::rejected(404).message()},
        {WeatherError::offline(), false, WeatherError::offline().message()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocationsSectionModel::onlineErrorText(c.error, c.server), c.text) << c.text;
    EXPECT_EQ(LocationsSectionModel::cityAttribution(), "Cities from GeoNames (CC BY 4.0)");
    EXPECT_EQ(LocationsSectionModel::emptyText(), "No locations yet. Search for a city below.");
    // A match with a local name shows it in parentheses after the name.
    EXPECT_EQ(LocationsSectionModel::matchTitle(
                  CityMatch{"Cologne", "K\u00f6ln", "DE", "", 50.9, 6.9, std::nullopt, "Europe/Berlin", 0}),
              "Cologne (K\u00f6ln)");
}

}  // namespace locations_section_model_tests
}  // namespace varnel
