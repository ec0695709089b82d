// The saved places' list edits with their writes, the coordinates typed by the user and the labels.
#include <gtest/gtest.h>

#include "UI/Weather/LocationListEdits.h"
#include "UI/Weather/Tests/Support/LocationsFixtures.h"

namespace varnel {
namespace location_list_edits_tests {

using testing::place;
using testing::SettingsStore;

std::vector<std::string> names(const WeatherSettings& settings) {
    std::vector<std::string> result;
    for (const WeatherLocation& location : settings.locations)
        result.push_back(location.name);
    return result;
}

// Checks add's write order on an empty list: the first recorded write carries the new list with no
// main id, and the second sets the main id to the added place, so the list is stored before any
// main id that points into it.
TEST(LocationListEdits, AddingMakesTheFirstPlaceMainAndWritesTheListBeforeTheMainId) {
    SettingsStore store;
    const WeatherLocation madrid = place("Madrid");
    EXPECT_TRUE(LocationListEdits::add(store.binding(), madrid));
    ASSERT_EQ(store.writes.size(), 2u);
    EXPECT_EQ(names(store.writes[0]), std::vector<std::string>{"Madrid"});
    // Still empty in the first write because the main id goes out only in the second write, after
    // the list that contains the place.
    EXPECT_FALSE(store.writes[0].primaryLocationID);
    EXPECT_EQ(store.writes[1].primaryLocationID, madrid.id);

    // With a main place, an added one is not made main and only the list is written.
    LocationListEdits::add(store.binding(), place("Roma"));
    // Three writes in all: two from Madrid's add and one from Roma's, which writes only the list
    // because a main place already exists.
    EXPECT_EQ(store.writes.size(), 3u);
    EXPECT_EQ(store.settings.primaryLocationID, madrid.id);

    // Places saved but no main id: the first row counts as main, yet the added place becomes main.
    SettingsStore unmarked;
    // Two saved places and no main id: the expectation below requires add to set the added place
    // as main, even though a reader could treat the first row as main.
    unmarked.settings.locations = {place("Madrid"), place("Roma")};
    const WeatherLocation bern = place("Bern");
    LocationListEdits::add(unmarked.binding(), bern);
    EXPECT_EQ(unmarked.settings.primaryLocationID, bern.id);

    // A main id naming no saved place stays as it is.
    SettingsStore stale;
    // A fresh random id is in no saved list. Add must keep it as the main id and record a single
    // write, the list only.
    const UUID gone = UUID::random();
    stale.settings.primaryLocationID = gone;
    LocationListEdits::add(stale.binding(), place("Bern"));
    EXPECT_EQ(stale.settings.primaryLocationID, gone);
    EXPECT_EQ(stale.writes.size(), 1u);

    // The same city twice: two places with ids of their own.
    SettingsStore twice;
    // The match's fields are given by position. makeLocation is called twice on the same match and
    // the ids must differ, so each call has to give the place an id of its own.
    const CityMatch city{"Madrid", std::nullopt,    "ES", "Madrid", 40.4165, -3.70256,
                         665.0,    "Europe/Madrid", 1};
    LocationListEdits::add(twice.binding(), city.makeLocation());
    LocationListEdits::add(twice.binding(), city.makeLocation());
    ASSERT_EQ(twice.settings.locations.size(), 2u);
    EXPECT_NE(twice.settings.locations[0].id, twice.settings.locations[1].id);
}

TEST(LocationListEdits, AFullListIgnoresAnArrivingPlace) {
    SettingsStore store;
    // Ten places fill the list. Add then returns false, leaves ten rows and records no write.
    for (int n = 0; n < 10; ++n)
        store.settings.locations.push_back(place("Place " + std::to_string(n)));
    EXPECT_TRUE(LocationListEdits::isFull(store.settings));
    EXPECT_FALSE(LocationListEdits::add(store.binding(), place("Eleventh")));
    EXPECT_EQ(store.settings.locations.size(), 10u);
    EXPECT_TRUE(store.writes.empty());
}

TEST(LocationListEdits, RemovingMovingAndMakingMain) {
    // One row of the table: the starting names, the index of the main place (or none), the index
    // removed, the names and main name expected afterwards, and how many writes remove must
    // record.
    struct Case {
        const char* what;
        std::vector<std::string> saved;
        std::optional<std::size_t> main;  // index of the main place
        std::size_t removed;
        std::vector<std::string> left;
        std::optional<std::string> mainAfter;
        std::size_t writes;
    };
    // Example, first row: B at index 1 is main, and removing it leaves A and C. A becomes main,
    // with two writes (the list, then the new main id). In the fourth row C is main and A is
    // removed, so only the list is written.
    const Case cases[] = {
        {"the main place: the first remaining", {"A", "B", "C"}, 1, 1, {"A", "C"}, "A", 2},
        {"the main first place: the next", {"A", "B"}, 0, 0, {"B"}, "B", 2},
        {"the only place: no main", {"A"}, 0, 0, {}, std::nullopt, 2},
        {"another place: main unchanged", {"A", "B", "C"}, 2, 0, {"B", "C"}, "C", 1},
        {"no main id: none made", {"A", "B"}, std::nullopt, 0, {"B"}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SettingsStore store;
        for (const std::string& name : c.saved)
            store.settings.locations.push_back(place(name));
        // Turns the main index into that place's id before anything is removed.
        if (c.main) store.settings.primaryLocationID = store.settings.locations[*c.main].id;
        // Kept so the check below can require that the first write still carries the main id from
        // before the removal.
        const std::optional<UUID> mainBefore = store.settings.primaryLocationID;
        LocationListEdits::remove(store.binding(), store.settings.locations[c.removed].id);
        EXPECT_EQ(names(store.settings), c.left) << c.what;
        // Finds the saved place whose id equals the main id. It stays null when the main id is
        // empty or names no remaining place.
        const WeatherLocation* main = nullptr;
        for (const WeatherLocation& location : store.settings.locations)
            if (location.id == store.settings.primaryLocationID) main = &location;
        EXPECT_EQ(main ? std::optional(main->name) : std::nullopt, c.mainAfter) << c.what;
        // When a main existed and none should remain, the id itself must be cleared, not left
        // naming the removed place.
        if (!c.mainAfter && c.main) {
            EXPECT_FALSE(store.settings.primaryLocationID) << c.what;
        }
        EXPECT_EQ(store.writes.size(), c.writes) << c.what;
        // The first write holds the changed list with the old main id.
        EXPECT_EQ(names(store.writes[0]), c.left) << c.what;
        EXPECT_EQ(store.writes[0].primaryLocationID, mainBefore) << c.what;
    }

    SettingsStore store;
    store.settings.locations = {place("A"), place("B"), place("C")};
    const UUID a = store.settings.locations[0].id;
    const UUID c = store.settings.locations[2].id;
    // Writes are counted from here. Both out-of-range moves must leave the store untouched.
    LocationListEdits::move(store.binding(), a, -1);  // before the first: nothing
    LocationListEdits::move(store.binding(), c, +1);  // past the last: nothing
    EXPECT_TRUE(store.writes.empty());
    // A at index 0 moved by +1 swaps with B, giving B, A, C. The next move takes C from index 2 to
    // index 1.
    LocationListEdits::move(store.binding(), a, +1);
    EXPECT_EQ(names(store.settings), (std::vector<std::string>{"B", "A", "C"}));
    LocationListEdits::move(store.binding(), c, -1);
    EXPECT_EQ(names(store.settings), (std::vector<std::string>{"B", "C", "A"}));
    LocationListEdits::makePrimary(store.binding(), c);
    EXPECT_EQ(store.settings.primaryLocationID, c);
    // An unknown id makes neither move nor rename write. The three writes are the two moves and
    // makePrimary.
    LocationListEdits::move(store.binding(), UUID::random(), 1);
    LocationListEdits::rename(store.binding(), UUID::random(), "X");
    EXPECT_EQ(store.writes.size(), 3u);
}

TEST(LocationListEdits, TheRemovedMainPlacesListIsWrittenBeforeTheNewMainId) {
    SettingsStore store;
    store.settings.locations = {place("A"), place("B")};
    const UUID a = store.settings.locations[0].id;
    store.settings.primaryLocationID = a;
    // A is main and first. Removing it writes the list [B] with A's id still as main, then B's id
    // as the new main.
    LocationListEdits::remove(store.binding(), a);
    ASSERT_EQ(store.writes.size(), 2u);
    EXPECT_EQ(names(store.writes[0]), std::vector<std::string>{"B"});
    EXPECT_EQ(store.writes[0].primaryLocationID, a);
    EXPECT_EQ(store.writes[1].primaryLocationID, store.settings.locations[0].id);
}

// Typed text is upper-cased and folded ("zürich" gives "ZURI"). Empty, blank or punctuation-only
// text falls back to a label taken from the name ("Madrid" gives "MAD", "Roma" gives "ROMA").
TEST(LocationListEdits, LabelsAreCleanedOrDerivedFromTheName) {
    struct Case {
        const char* typed;
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {"z\u00fcrich", "Z\u00fcrich", "ZURI"},
        {"", "Madrid", "MAD"},
        {"!!!", "Madrid", "MAD"},
        {"  ", "Roma", "ROMA"},
        {"bcn", "Barcelona", "BCN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocationListEdits::labelFor(c.typed, c.name), c.stored) << c.typed;
        SettingsStore store;
        store.settings.locations = {place(c.name)};
        // Rename must store the same label that labelFor returns for the same text and name.
        LocationListEdits::rename(store.binding(), store.settings.locations[0].id, c.typed);
        EXPECT_EQ(store.settings.locations[0].shortLabel, c.stored) << c.typed;
    }
}

// Accepted: a decimal comma, surrounding spaces and tabs, a leading plus, exponents, a bare
// leading or trailing point, and the Unicode minus sign. Rejected: hex, infinities, NaN, overflow
// (1e999), letters, inner spaces and thousands separators. Latitude is kept within ±90 and
// longitude within ±180, both ends included.
TEST(CoordinateEntry, OnlyWholeDecimalNumbersOfTheCLocaleWithinRange) {
    struct Case {
        const char* text;
        std::optional<double> value;  // as a latitude
        bool latitude;                // valid as a latitude
        bool longitude;               // valid as a longitude
    };
    const Case cases[] = {
        {"40,4", 40.4, true, true},
        {" 90 ", 90, true, true},
        {"\t-90\t", -90, true, true},
        {"90.01", 90.01, false, true},
        {"180", 180, false, true},
        {"-180", -180, false, true},
        {"-180.0001", -180.0001, false, false},
        {"+10", 10, true, true},
        {"1e1", 10, true, true},
        {"1E+1", 10, true, true},
        {".5", 0.5, true, true},
        {"5.", 5, true, true},
        {"0x10", std::nullopt, false, false},
        {"0x1p3", std::nullopt, false, false},
        {"inf", std::nullopt, false, false},
        {"-infinity", std::nullopt, false, false},
        {"nan", std::nullopt, false, false},
        {"1e999", std::nullopt, false, false},
        {"12N", std::nullopt, false, false},
        {"4O", std::nullopt, false, false},
        {"1 0", std::nullopt, false, false},
        {"1e", std::nullopt, false, false},
        {"-", std::nullopt, false, false},
        {".", std::nullopt, false, false},
        {"++1", std::nullopt, false, false},
        {"1,000.5", std::nullopt, false, false},
        {"\u22123.7", -3.7, true, true},  // the minus sign a locale's prompt may show
        {"\u22123,7", -3.7, true, true},
        {"", std::nullopt, false, false},
        {"  ", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        const std::optional<double> parsed = parseCoordinate(c.text);
        EXPECT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
        if (parsed && c.value) {
            EXPECT_DOUBLE_EQ(*parsed, *c.value) << c.text;
        }
        // The other coordinate is "0", so whether the pair is accepted depends on this text alone.
        EXPECT_EQ(parseCoordinates(c.text, "0").has_value(), c.latitude) << c.text;
        EXPECT_EQ(parseCoordinates("0", c.text).has_value(), c.longitude) << c.text;
    }
    // Different separators and padding on each side are parsed in one call.
    const auto both = parseCoordinates("40,4", " -3.7 ");
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->first, 40.4);
    EXPECT_DOUBLE_EQ(both->second, -3.7);
}

}  // namespace location_list_edits_tests
}  // namespace varnel
