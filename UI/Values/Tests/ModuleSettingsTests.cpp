/*
 * Tests how module settings are defaulted, read from JSON, written back and compared. readFixture
 * loads a document from the folder named by VARNEL_FIXTURES. defaultsWith and everyFieldSet build
 * the settings each case should produce. moduleSettingsFromJSON must give either those settings or
 * a DecodingError. The write tests go from toJSON to text and back again. They check the order of
 * the keys, and that bytes which are not valid UTF-8 come back as U+FFFD. Expected menu bars start
 * from configurationFallbacks(), which is not the same as a kind's default configuration.
 */
#include "UI/Values/ModuleSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_set>
#include <variant>

#include "UI/Values/Tests/Support/ConfigurationFallbacks.h"

namespace varnel {
namespace module_settings_tests {

using Json = nlohmann::ordered_json;

// Reads the whole file as text and parses it with exceptions turned off, so a bad document gives a
// discarded value instead of throwing. A missing file reads as empty text. Either case fails the
// expectation under the fixture's name, but the value is still returned, so the caller's own
// decode check runs and reports too.
Json readFixture(const std::string& name) {
    std::ifstream stream(std::string(VARNEL_FIXTURES) + "/ModuleSettings/" + name);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    Json parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(text.empty() || parsed.is_discarded()) << name;
    return parsed;
}

// Starts from the kind's defaults and applies only the given edit, so each fixture row states just
// the fields it expects to differ.
ModuleSettings defaultsWith(ModuleKind kind, const std::function<void(ModuleSettings&)>& change) {
    ModuleSettings settings = ModuleSettings::defaults(kind);
    change(settings);
    return settings;
}

/// Settings with no field at its default, not even one of the configuration's.
ModuleSettings everyFieldSet() {
    // Compared with the weather defaults checked in DefaultsPerKind (off, processCount 5, nothing
    // shown, not apart, history kept, no card order), each top-level field here holds the other
    // value. Designated initializers must follow ModuleSettings' member order.
    // MenuBarConfiguration is filled by position.
    return ModuleSettings{
        .kind = ModuleKind::weather,
        .isEnabled = true,
        .menuBar = MenuBarConfiguration{true, MenuBarGraph::mirror, MenuBarText::labeledRates, true,
                                        LabeledSources::cpu, 0, true, RateScale::mega, 3, true,
                                        MemoryBarValue::usage, "data"},
        .processCount = 9,
        .showsProcesses = true,
        .showsPerformance = true,
        .isApart = true,
        .keepsBackgroundHistory = false,
        .cardOrder = {"weather.hours", "weather.days"},
    };
}

// Each row lists only what varies by kind. The other fields must match for every kind:
// processCount 5, performance hidden, not apart, background history kept and an empty card order.
TEST(ModuleSettings, DefaultsPerKind) {
    struct Row {
        ModuleKind kind;
        bool isEnabled;
        MenuBarGraph graph;
        MenuBarText text;
        bool showsProcesses;
    };
    const Row rows[] = {
        {ModuleKind::cpu, true, MenuBarGraph::none, MenuBarText::labeled, false},
        {ModuleKind::memory, true, MenuBarGraph::none, MenuBarText::labeled, false},
        {ModuleKind::network, true, MenuBarGraph::none, MenuBarText::rates, true},
        {ModuleKind::disks, false, MenuBarGraph::none, MenuBarText::labeled, false},
        {ModuleKind::battery, true, MenuBarGraph::meter, MenuBarText::percent, false},
        {ModuleKind::sensors, false, MenuBarGraph::none, MenuBarText::none, false},
        {ModuleKind::weather, false, MenuBarGraph::none, MenuBarText::none, false},
    };
    for (const Row& row : rows) {
        MenuBarConfiguration menuBar = configurationFallbacks();
        menuBar.graph = row.graph;
        menuBar.text = row.text;
        const ModuleSettings expected{
            .kind = row.kind,
            .isEnabled = row.isEnabled,
            .menuBar = menuBar,
            .processCount = 5,
            .showsProcesses = row.showsProcesses,
            .showsPerformance = false,
            .isApart = false,
            .keepsBackgroundHistory = true,
            .cardOrder = {},
        };
        EXPECT_EQ(ModuleSettings::defaults(row.kind), expected) << toString(row.kind);
        // id() must return the settings' kind.
        EXPECT_EQ(ModuleSettings::defaults(row.kind).id(), row.kind);
    }
}

// Each fixture is paired with either the settings it must decode to or the exact DecodingError it
// must produce. The variant decides which branch of the loop checks it.
TEST(ModuleSettings, FixtureDocumentsReadToTheirSettings) {
    using Expected = std::variant<ModuleSettings, DecodingError>;
    struct Row {
        const char* fixture;
        Expected expected;
    };
    // The key names the field the error is about. For a document that is not an object, it is the
    // empty string.
    const auto failure = [](DecodingProblem problem, const char* key) { return DecodingError{problem, key}; };
    const Row rows[] = {
        {"memory-example.json", ModuleSettings::defaults(ModuleKind::memory)},
        {"battery-kind-only.json", ModuleSettings::defaults(ModuleKind::battery)},
        // A configuration that fails as a whole gives the kind's default configuration.
        {"shows-icon-string.json",
         defaultsWith(ModuleKind::network, [](ModuleSettings& s) { s.isEnabled = false; })},
        {"colored-number.json", defaultsWith(ModuleKind::disks, [](ModuleSettings& s) { s.isApart = true; })},
        // A configuration that reads takes its own fallbacks for its missing keys, not the kind's.
        {"labeled-upper-case.json", defaultsWith(ModuleKind::cpu,
                                                 [](ModuleSettings& s) {
                                                     // Here the whole menu bar is built from the
                                                     // fallbacks, not from the cpu defaults, and then
                                                     // given the three values the expectation sets.
                                                     s.menuBar = configurationFallbacks();
                                                     s.menuBar.showsIcon = true;
                                                     s.menuBar.graph = MenuBarGraph::labeledBar;
                                                     s.menuBar.coreLevel = 1;
                                                 })},
        {"card-order-number.json",
         defaultsWith(ModuleKind::disks, [](ModuleSettings& s) { s.showsProcesses = true; })},
        {"menu-bar-number.json", defaultsWith(ModuleKind::battery,
                                              [](ModuleSettings& s) {
                                                  // A battery document whose expected settings keep
                                                  // the default menu bar but take its processCount of
                                                  // 12 and its two card names in their stored order.
                                                  s.processCount = 12;
                                                  s.cardOrder = {"battery.health", "battery.history"};
                                              })},
        {"unknown-keys.json", defaultsWith(ModuleKind::sensors,
                                           [](ModuleSettings& s) {
                                               // Only isEnabled and the graph change from the
                                               // sensors defaults. The rest of the configuration
                                               // stays at the kind's values, so this expectation is
                                               // not built from configurationFallbacks().
                                               s.isEnabled = true;
                                               s.menuBar.graph = MenuBarGraph::ring;
                                           })},
        {"huge-rate-decimals.json", defaultsWith(ModuleKind::network,
                                                 [](ModuleSettings& s) {
                                                     // The expected settings keep network's decimals but
                                                     // take rates text and the mega scale.
                                                     s.menuBar.text = MenuBarText::rates;
                                                     s.menuBar.rateScale = RateScale::mega;
                                                 })},
        {"integral-floats.json", defaultsWith(ModuleKind::cpu,
                                              [](ModuleSettings& s) {
                                                  // Both processCount and rateDecimals are expected as
                                                  // whole numbers (8 and 2), next to graph cores and
                                                  // coreLevel 1 on top of the fallbacks.
                                                  s.processCount = 8;
                                                  s.menuBar = configurationFallbacks();
                                                  s.menuBar.graph = MenuBarGraph::cores;
                                                  s.menuBar.coreLevel = 1;
                                                  s.menuBar.rateDecimals = 2;
                                              })},
        {"fractional-numbers.json", defaultsWith(ModuleKind::cpu,
                                                 [](ModuleSettings& s) {
                                                     // Unlike the integral case above, only the graph is
                                                     // expected to change from the fallbacks here.
                                                     s.menuBar = configurationFallbacks();
                                                     s.menuBar.graph = MenuBarGraph::cores;
                                                 })},
        {"nulls.json",
         defaultsWith(ModuleKind::memory, [](ModuleSettings& s) { s.menuBar = configurationFallbacks(); })},
        {"wrong-types.json", ModuleSettings::defaults(ModuleKind::disks)},
        {"enabled-string-cpu.json",
         defaultsWith(ModuleKind::cpu, [](ModuleSettings& s) { s.processCount = -3; })},
        // Every key taken as stored, none at its default.
        {"every-field-set.json", everyFieldSet()},
        // Undecodable keys fall back to the kind's defaults (on, process list shown), not to false.
        {"network-undecodable.json", ModuleSettings::defaults(ModuleKind::network)},
        {"missing-kind.json", failure(DecodingProblem::missingValue, "kind")},
        {"null-kind.json", failure(DecodingProblem::missingValue, "kind")},
        {"number-kind.json", failure(DecodingProblem::wrongType, "kind")},
        {"unknown-kind.json", failure(DecodingProblem::unknownCase, "kind")},
        {"upper-case-kind.json", failure(DecodingProblem::unknownCase, "kind")},
        {"array-document.json", failure(DecodingProblem::notAnObject, "")},
    };
    // Decodes every fixture in order. The ASSERTs stop a row before *decoded or error() is read
    // from the wrong side of the result.
    for (const Row& row : rows) {
        const auto decoded = moduleSettingsFromJSON(readFixture(row.fixture));
        if (const auto* settings = std::get_if<ModuleSettings>(&row.expected)) {
            ASSERT_TRUE(decoded.has_value()) << row.fixture;
            // On a mismatch, the decoded settings are also printed as JSON so the differing field
            // can be read off.
            EXPECT_EQ(*decoded, *settings) << row.fixture << "\n" << toJSON(*decoded).dump();
        } else {
            ASSERT_FALSE(decoded.has_value()) << row.fixture;
            EXPECT_EQ(decoded.error(), std::get<DecodingError>(row.expected)) << row.fixture;
        }
    }
}

// Checks three values: weather defaults, edited network defaults and everyFieldSet. ordered_json
// keeps insertion order, so items() yields the keys in the order toJSON wrote them, and all nine
// must appear in exactly this order.
TEST(ModuleSettings, WritesAllNineKeysAndReadsBackEqual) {
    ModuleSettings edited = ModuleSettings::defaults(ModuleKind::network);
    edited.menuBar.rateDecimals = 0;
    // Quote, backslash and a non-ASCII letter must survive escaping in dump() and parsing back.
    edited.menuBar.diskVolume = "disk3s1 \"Data\" \\ é";
    // Zero is a boundary value that must round-trip unchanged.
    edited.processCount = 0;
    edited.cardOrder = {"network.interfaces", "network.history"};
    for (const ModuleSettings& settings :
         {ModuleSettings::defaults(ModuleKind::weather), edited, everyFieldSet()}) {
        const Json written = toJSON(settings);
        std::vector<std::string> keys;
        for (const auto& [key, value] : written.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"kind", "isEnabled", "menuBar", "processCount",
                                                  "showsProcesses", "showsPerformance", "isApart",
                                                  "keepsBackgroundHistory", "cardOrder"}));
        // Through text, as the settings document stores it.
        const auto reread = moduleSettingsFromJSON(Json::parse(written.dump(), nullptr, false));
        ASSERT_TRUE(reread.has_value());
        EXPECT_EQ(*reread, settings);
    }
}

// The disk volume and one card name hold bytes that are not valid UTF-8, which can happen with
// names taken from the system.
TEST(ModuleSettings, TextOfSettingsHoldingBytesThatAreNotUTF8IsValidJSON) {
    ModuleSettings settings = ModuleSettings::defaults(ModuleKind::disks);
    settings.menuBar.diskVolume = "vol\xff";
    settings.cardOrder = {"disks.\xc3", "disks.history"};
    std::string text;
    // nlohmann's dump() throws by default on invalid UTF-8, so jsonText must get through without
    // throwing and produce text that parses.
    ASSERT_NO_THROW(text = jsonText(toJSON(settings)));
    const auto reread = moduleSettingsFromJSON(Json::parse(text, nullptr, false));
    ASSERT_TRUE(reread.has_value()) << text;
    // Each invalid sequence is expected to read back as one U+FFFD: the lone 0xFF after "vol" and
    // the truncated 0xC3 after "disks.". The valid card name is untouched.
    settings.menuBar.diskVolume = "vol\uFFFD";
    settings.cardOrder = {"disks.\uFFFD", "disks.history"};
    EXPECT_EQ(*reread, settings);
}

// Card order is part of both equality and hashing, so the same two cards in swapped order give
// distinct settings.
TEST(ModuleSettings, EqualityAndHashCoverCardOrder) {
    ModuleSettings a = ModuleSettings::defaults(ModuleKind::cpu);
    ModuleSettings b = a;
    a.cardOrder = {"cpu.load", "cpu.processes"};
    b.cardOrder = {"cpu.processes", "cpu.load"};
    EXPECT_NE(a, b);
    // The list holds a twice. The set keeps two elements, which needs equal values to collapse and
    // the swapped order to stay apart.
    std::unordered_set<ModuleSettings> set{a, b, a};
    EXPECT_EQ(set.size(), 2U);
}

}  // namespace module_settings_tests
}  // namespace varnel
