/*
 * Tests that decode a stored preferences document into a PreferencesViewModel, write a snapshot of
 * the model back, and keep that round trip stable. Fixture text or edited JSON is run through
 * StoredPreferences::decode, apply, snapshot, encoded and save. Load, save and the one-time
 * migrations run against in-memory defaults. The last test forks real launches that share one
 * defaults file under a temporary config folder, and compares the file's inode and modification
 * time to show when nothing was rewritten. Every test runs under the fixture's fixed locale.
 */
#include "App/Settings/StoredPreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/LocaleSource.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/StandardDefaults.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {
namespace stored_preferences_tests {

using Json = nlohmann::ordered_json;

// Reads a fixture from the preferences folder under VARNEL_FIXTURES as raw bytes. A missing or
// empty file records a test failure but still returns an empty string, so the caller goes on and
// fails on decoding.
std::string fixture(const std::string& name) {
    std::ifstream file(std::string(VARNEL_FIXTURES) + "/preferences/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// Copies the characters byte for byte into DefaultsData, so a test can store or compare exactly
// the text it built.
DefaultsData bytes(std::string_view text) { return DefaultsData{{text.begin(), text.end()}}; }

// Decodes text the same way a stored data value is decoded, returning either the document or a
// DecodingError that names a problem and a key.
std::expected<StoredPreferences, DecodingError> decodeText(std::string_view text) {
    const DefaultsData data = bytes(text);
    return StoredPreferences::decode(data.bytes);
}

// The minimal fixture with one key replaced (or removed, for a discarded value).
std::string minimalWith(std::string_view key, const Json& value) {
    // ordered_json keeps the fixture's key order, so a replaced key stays where it was and only a
    // new key is appended at the end.
    Json document = Json::parse(fixture("minimal.json"));
    if (value.is_discarded())
        document.erase(std::string(key));
    else
        document[std::string(key)] = value;
    // Compact output, e.g. {"updateInterval":5,...}, which becomes the input text that decodeText
    // reads.
    return document.dump();
}

// Reduces module entries to their kinds so that order and duplicates can be compared in one check.
std::vector<ModuleKind> kindsOf(const std::vector<ModuleSettings>& modules) {
    std::vector<ModuleKind> kinds;
    for (const ModuleSettings& entry : modules)
        kinds.push_back(entry.kind);
    return kinds;
}

// Pins the process locale for each test and restores the previous one afterwards, so results do
// not depend on the locale of the machine running the tests.
class StoredPreferencesTests : public ::testing::Test {
protected:
    // The current name is saved before the locale is changed, because TearDown sets it back from
    // this value.
    void SetUp() override {
        before_ = LocaleSource::current().name();
        LocaleSource::current().setLocale("en_GB.UTF-8");
    }
    void TearDown() override { LocaleSource::current().setLocale(before_); }

private:
    // Name of the locale that was current before SetUp and that TearDown restores.
    std::string before_;
};

// Checks the full fixture field by field, then applies it to a model and checks that a snapshot of
// the model encodes and decodes to itself.
TEST_F(StoredPreferencesTests, FullFixtureLoadsIntoTheModel) {
    const auto document = decodeText(fixture("full.json"));
    ASSERT_TRUE(document) << document.error().key;
    // gpu skipped; the two network entries both kept, in document order.
    using K = ModuleKind;
    // A duplicate kind survives decoding; only the entry of the kind the decoder drops is missing
    // from the list.
    EXPECT_EQ(kindsOf(document->modules.wrappedValue),
              (std::vector<K>{K::memory, K::network, K::network, K::weather}));
    EXPECT_EQ(document->modules.wrappedValue[0].processCount, 8);
    EXPECT_TRUE(document->modules.wrappedValue[0].menuBar.colored);
    EXPECT_EQ(document->notchModules.wrappedValue, std::vector<K>{K::cpu});

    // A fresh model, so every value checked below comes from the document or from apply's
    // defaults.
    PreferencesViewModel model;
    document->apply(model);
    // apply appends a default entry for each kind the document lacks, after the stored entries,
    // giving 4 stored plus 4 filled = 8 entries.
    EXPECT_EQ(kindsOf(model.modules()), (std::vector<K>{K::memory, K::network, K::network, K::weather, K::cpu,
                                                        K::disks, K::battery, K::sensors}));
    // The appended cpu entry at index 4 is exactly the kind's defaults, not a value carried over
    // from elsewhere.
    EXPECT_EQ(model.modules()[4], ModuleSettings::defaults(K::cpu));
    EXPECT_EQ(model.updateInterval(), 5);
    EXPECT_EQ(model.appearance(), AppearancePreference::dark);
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_TRUE(model.launchAtLoginNeedsReenabling());
    EXPECT_EQ(model.networkUnit(), NetworkUnit::bits);
    EXPECT_EQ(model.barPrecision(), BarPrecision::exact);
    EXPECT_EQ(model.barMode(), BarMode::combined);
    EXPECT_TRUE(model.lookUpPublicAddress());
    EXPECT_FALSE(model.cpuSplitClusters());
    EXPECT_EQ(model.popoverInterval(), 2);  // 7 is no dropdown interval
    EXPECT_EQ(model.weather().provider, WeatherProviderID::openMeteo);
    EXPECT_EQ(model.weather().intervalMinutes, 120);
    // The weather settings decide the weather switch over the module entry.
    EXPECT_FALSE(model.weather().isEnabled);
    EXPECT_FALSE(model.settings(K::weather).isEnabled);
    EXPECT_EQ(model.sensors(), SensorsPreferences{});

    // Written back: both network entries, and a document that decodes to the same snapshot.
    const StoredPreferences snapshot = StoredPreferences::snapshot(model);
    // encoded can fail (see the non-finite number below), so the result is asserted before it is
    // dereferenced.
    const auto bytesOut = snapshot.encoded();
    ASSERT_TRUE(bytesOut);
    const auto again = StoredPreferences::decode(*bytesOut);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, snapshot);
    // Both network entries are written back: 8 entries in, 8 entries out.
    EXPECT_EQ(kindsOf(again->modules.wrappedValue).size(), 8U);
}

// Shows that apply overwrites the model's earlier values with defaults wherever the minimal
// document is silent or gives an unusable value.
TEST_F(StoredPreferencesTests, MinimalFixtureTakesDefaults) {
    const auto document = decodeText(fixture("minimal.json"));
    ASSERT_TRUE(document);
    PreferencesViewModel model;
    // Non-default values set first, so the checks below prove that apply reset them rather than
    // leaving them as they were.
    model.setPopoverInterval(5);
    model.setBarMode(BarMode::combined);
    document->apply(model);
    // An empty module list: all seven defaults in kind order.
    std::vector<ModuleSettings> defaults;
    // allModuleKinds gives the order of the filled-in defaults when the stored list is empty.
    for (ModuleKind kind : allModuleKinds)
        defaults.push_back(ModuleSettings::defaults(kind));
    EXPECT_EQ(model.modules(), defaults);
    EXPECT_EQ(model.updateInterval(), 2);  // 4 is no update interval: kept
    EXPECT_TRUE(model.launchAtLogin());
    EXPECT_FALSE(model.launchAtLoginNeedsReenabling());  // on with login on: applied as false
    EXPECT_EQ(model.barMode(), BarMode::perModule);
    EXPECT_EQ(model.popoverInterval(), 2);  // absent
    EXPECT_EQ(model.notchModules(), std::nullopt);
    EXPECT_EQ(model.weather(), WeatherSettings::initial());

    // A snapshot with the flag false writes no such key; none is not written for notchModules.
    const Json written = StoredPreferences::snapshot(model).toJSON();
    EXPECT_FALSE(written.contains("launchAtLoginNeedsReenabling"));
    EXPECT_FALSE(written.contains("notchModules"));
    // An empty list differs from none: once set, it is written as an empty JSON array instead of
    // being left out.
    model.setNotchModules(std::vector<ModuleKind>{});
    EXPECT_EQ(StoredPreferences::snapshot(model).toJSON()["notchModules"], Json::array());
}

// Each case changes one key of the minimal fixture, applies the result to a fresh model and runs
// its own check on that model.
TEST_F(StoredPreferencesTests, ValuesOfTheDocumentTable) {
    // A discarded value tells minimalWith to erase the key, so a case can test a key that is
    // absent.
    const Json absent = Json(Json::value_t::discarded);
    // Rows pair a key and a JSON value with a check; the value's JSON type matters, e.g. 10.0 is
    // accepted where a number is expected, while the string "2" fails in the next test.
    const struct {
        std::string key;
        Json value;
        std::function<void(const PreferencesViewModel&)> check;
    } cases[] = {
        {"updateInterval", 5, [](const auto& m) { EXPECT_EQ(m.updateInterval(), 5); }},
        {"updateInterval", 4, [](const auto& m) { EXPECT_EQ(m.updateInterval(), 2); }},
        {"updateInterval", 10.0, [](const auto& m) { EXPECT_EQ(m.updateInterval(), 10); }},
        {"popoverInterval", 7, [](const auto& m) { EXPECT_EQ(m.popoverInterval(), 2); }},
        {"popoverInterval", 1, [](const auto& m) { EXPECT_EQ(m.popoverInterval(), 1); }},
        {"popoverInterval", 10, [](const auto& m) { EXPECT_EQ(m.popoverInterval(), 10); }},
        {"popoverInterval", nullptr, [](const auto& m) { EXPECT_EQ(m.popoverInterval(), 2); }},
        {"notchModules", Json::parse(R"(["gpu"])"),
         [](const auto& m) { EXPECT_EQ(m.notchModules(), std::nullopt); }},
        {"notchModules", Json::array(),
         [](const auto& m) { EXPECT_EQ(m.notchModules(), std::vector<ModuleKind>{}); }},
        {"notchModules", Json::parse(R"(["cpu","gpu"])"),
         [](const auto& m) { EXPECT_EQ(m.notchModules(), std::vector<ModuleKind>{ModuleKind::cpu}); }},
        {"barMode", "combined", [](const auto& m) { EXPECT_EQ(m.barMode(), BarMode::combined); }},
        {"launchAtLogin", false, [](const auto& m) { EXPECT_TRUE(m.launchAtLoginNeedsReenabling()); }},
        {"launchAtLoginNeedsReenabling", absent,
         [](const auto& m) { EXPECT_FALSE(m.launchAtLoginNeedsReenabling()); }},
    };
    // Cases are independent: each one starts again from the minimal fixture and a new model.
    for (const auto& c : cases) {
        std::string text = minimalWith(c.key, c.value);
        if (c.key == "launchAtLogin") text = minimalWith("launchAtLogin", false);
        // ASSERT stops the whole loop at the first text that fails to decode and prints that text.
        const auto document = decodeText(text);
        ASSERT_TRUE(document) << text;
        PreferencesViewModel model;
        document->apply(model);
        // Set after the decode, so a failure inside the check also reports the text that produced
        // it.
        SCOPED_TRACE(text);
        c.check(model);
    }
}

// Each text must fail to decode with exactly the expected problem and key. A nested field reports
// its own name ("kind"), not the path to it, and a failure of the whole text reports an empty key.
TEST_F(StoredPreferencesTests, UndecodableDocuments) {
    const struct {
        std::string text;
        DecodingError error;
    } cases[] = {
        {fixture("bad-appearance.json"), {DecodingProblem::unknownCase, "appearance"}},
        {fixture("module-without-kind.json"), {DecodingProblem::missingValue, "kind"}},
        {fixture("missing-split-clusters.json"), {DecodingProblem::missingValue, "cpuSplitClusters"}},
        {minimalWith("updateInterval", "2"), {DecodingProblem::wrongType, "updateInterval"}},
        {minimalWith("updateInterval", true), {DecodingProblem::wrongType, "updateInterval"}},
        {minimalWith("launchAtLogin", 1), {DecodingProblem::wrongType, "launchAtLogin"}},
        {minimalWith("modules", Json::object()), {DecodingProblem::wrongType, "modules"}},
        {minimalWith("modules", Json::parse(R"([{"kind":5}])")), {DecodingProblem::wrongType, "kind"}},
        {minimalWith("modules", Json::parse(R"([3])")), {DecodingProblem::notAnObject, "modules"}},
        {minimalWith("notchModules", Json::parse(R"(["cpu",1])")),
         {DecodingProblem::wrongType, "notchModules"}},
        {minimalWith("notchModules", "cpu"), {DecodingProblem::wrongType, "notchModules"}},
        {minimalWith("barMode", "stacked"), {DecodingProblem::unknownCase, "barMode"}},
        {minimalWith("popoverInterval", "2"), {DecodingProblem::wrongType, "popoverInterval"}},
        {minimalWith("weather", Json::array()), {DecodingProblem::wrongType, "weather"}},
        {minimalWith("sensors", 3), {DecodingProblem::wrongType, "sensors"}},
        {minimalWith("launchAtLoginNeedsReenabling", "yes"),
         {DecodingProblem::wrongType, "launchAtLoginNeedsReenabling"}},
        {"[]", {DecodingProblem::notAnObject, ""}},
        {"", {DecodingProblem::wrongType, ""}},
        {fixture("minimal.json") + "x", {DecodingProblem::wrongType, ""}},
        {R"({"modules":[{"kind":"cpu","cardOrder":["\xff"]}]})",
         {DecodingProblem::wrongType, ""}},  // not UTF-8
    };
    // ASSERT_FALSE ends the loop at the first text that unexpectedly decodes, before error() would
    // be read from a value.
    for (const auto& c : cases) {
        const auto document = decodeText(c.text);
        ASSERT_FALSE(document) << c.text;
        EXPECT_EQ(document.error(), c.error) << c.text;
    }
}

// Follows load through no document, a document of the wrong value type, and two different
// undecodable documents, each of which is copied aside.
TEST_F(StoredPreferencesTests, LoadSetsAsideAnUndecodableDocumentOnce) {
    MemoryDefaults defaults;
    PreferencesViewModel model;
    // With nothing stored, load returns no document and leaves the model alone.
    EXPECT_EQ(StoredPreferences::load(defaults, model), std::nullopt);  // no document
    EXPECT_TRUE(defaults.setObject(StoredPreferences::documentKey,
                                   DefaultsValue(fixture("full.json"))));  // text, not data
    // A string value is not decoded at all: load returns none and does not copy it aside, unlike
    // undecodable data.
    EXPECT_EQ(StoredPreferences::load(defaults, model), std::nullopt);
    EXPECT_EQ(defaults.object(StoredPreferences::unreadableKey), std::nullopt);

    const DefaultsData bad = bytes(fixture("bad-appearance.json"));
    EXPECT_TRUE(defaults.setObject(StoredPreferences::documentKey, DefaultsValue(bad)));
    model.setUpdateInterval(3);
    // A failed load leaves the model untouched: the interval set just before stays 3.
    EXPECT_EQ(StoredPreferences::load(defaults, model), std::nullopt);
    EXPECT_EQ(defaults.data(StoredPreferences::unreadableKey), bad);
    EXPECT_EQ(defaults.data(StoredPreferences::documentKey), bad);  // left for the next save
    EXPECT_EQ(model.updateInterval(), 3);

    // A second, different bad document replaces the copy that was set aside, so the unreadable key
    // always holds the latest failure.
    const DefaultsData other = bytes(fixture("module-without-kind.json"));
    EXPECT_TRUE(defaults.setObject(StoredPreferences::documentKey, DefaultsValue(other)));
    StoredPreferences::load(defaults, model);
    EXPECT_EQ(defaults.data(StoredPreferences::unreadableKey), other);

    // The next save replaces the undecodable document.
    EXPECT_TRUE(StoredPreferences::snapshot(model).save(defaults));
    EXPECT_TRUE(StoredPreferences::load(defaults, model));
}

// save compares the decoded stored document with the snapshot, not the bytes, and returns whether
// it wrote anything.
TEST_F(StoredPreferencesTests, SaveWritesOnlyADifferentDocument) {
    MemoryDefaults defaults;
    PreferencesViewModel model;
    const StoredPreferences snapshot = StoredPreferences::snapshot(model);
    // The first save writes into empty defaults; repeating it finds an equal document and returns
    // false.
    EXPECT_TRUE(snapshot.save(defaults));
    EXPECT_FALSE(snapshot.save(defaults));

    // The same document in another layout (spacing, key order, 2 vs 2.0) is equal: no write.
    const DefaultsData stored = *defaults.data(StoredPreferences::documentKey);
    Json reordered = Json::parse(stored.bytes.begin(), stored.bytes.end());
    // 2.0 where 2 was written: a number of another JSON form but the same value.
    reordered["updateInterval"] = 2.0;
    const std::string pretty = reordered.dump(2);
    EXPECT_TRUE(defaults.setObject(StoredPreferences::documentKey, DefaultsValue(bytes(pretty))));
    // Same decoded value, so no write happens, and the pretty text stays stored byte for byte.
    EXPECT_FALSE(snapshot.save(defaults));
    EXPECT_EQ(defaults.data(StoredPreferences::documentKey), bytes(pretty));

    model.setAppearance(AppearancePreference::light);
    EXPECT_TRUE(StoredPreferences::snapshot(model).save(defaults));

    // No JSON form for a number that is not finite: nothing is written.
    StoredPreferences broken = snapshot;
    // The snapshot is copied, so the stored document (light appearance) stays the one to compare
    // against.
    broken.updateInterval = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(broken.encoded());
    EXPECT_FALSE(broken.save(defaults));
    EXPECT_EQ(StoredPreferences::decode(defaults.data(StoredPreferences::documentKey)->bytes)->appearance,
              AppearancePreference::light);
}

// Runs the migration list through migrateAndLoadPreferences on new, recorded and malformed id
// lists, then runs one migration by itself against an undecodable document.
TEST_F(StoredPreferencesTests, MigrationsRunOnceAndInOrder) {
    MemoryDefaults defaults;
    // Expected ids in the order they are recorded, which is the order of the list and not the ids'
    // sort order.
    const std::vector<std::string> ids{"2026-10-29-labeled-cpu-memory", "2026-10-29-memory-pressure-ssd",
                                       "2026-11-02-network-process-list", "2026-11-01-popover-2s"};
    {
        // A first launch without a document records the four ids and writes nothing else.
        PreferencesViewModel model;
        // No document: nothing to migrate or load, so the result is none, yet every id is still
        // recorded.
        EXPECT_EQ(migrateAndLoadPreferences(defaults, model), std::nullopt);
        EXPECT_EQ(defaults.stringArray(StoredPreferences::migrationsKey), ids);
        // Only the migrations key exists, so the migrations wrote no document.
        EXPECT_EQ(defaults.dictionaryRepresentation().size(), 1U);
    }
    {
        // Recorded migrations never run again, even on a document that they would change.
        EXPECT_TRUE(defaults.setObject(StoredPreferences::documentKey,
                                       DefaultsValue(bytes(fixture("migrations-due.json")))));
        PreferencesViewModel model;
        // All four ids are already recorded from the first block, so the stored 1 s popover
        // interval survives.
        const auto loaded = migrateAndLoadPreferences(defaults, model);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->popoverInterval, 1);
        EXPECT_EQ(defaults.data(StoredPreferences::documentKey), bytes(fixture("migrations-due.json")));
    }
    {
        // New defaults, so that the first block's recorded ids do not apply here.
        MemoryDefaults fresh;
        // An id list that is not an array of strings counts as empty.
        EXPECT_TRUE(fresh.setObject(StoredPreferences::migrationsKey,
                                    DefaultsValue(DefaultsArray{DefaultsValue(1)})));
        EXPECT_TRUE(fresh.setObject(StoredPreferences::documentKey,
                                    DefaultsValue(bytes(fixture("migrations-due.json")))));
        PreferencesViewModel model;
        const auto loaded = migrateAndLoadPreferences(fresh, model);
        ASSERT_TRUE(loaded);
        // A malformed id list is replaced by the full list after all four migrations have run.
        EXPECT_EQ(fresh.stringArray(StoredPreferences::migrationsKey), ids);
        const auto& modules = loaded->modules.wrappedValue;
        // The migrated document keeps its four entries, which are checked by position below.
        ASSERT_EQ(modules.size(), 4U);
        // 1: cpu and memory take their kind's default picture, keeping only the colour.
        MenuBarConfiguration cpu = ModuleSettings::defaults(ModuleKind::cpu).menuBar;
        cpu.colored = true;
        EXPECT_EQ(modules[0].menuBar, cpu);
        // 2: memory labelled, pressure; disks labelled, boot volume.
        EXPECT_EQ(modules[1].menuBar.text, MenuBarText::labeled);
        EXPECT_EQ(modules[1].menuBar.memoryValue, MemoryBarValue::pressure);
        EXPECT_FALSE(modules[1].menuBar.colored);
        EXPECT_EQ(modules[2].menuBar.text, MenuBarText::labeled);
        EXPECT_EQ(modules[2].menuBar.diskVolume, std::nullopt);
        // 3: the network process list on; 4: 1 s becomes 2 s.
        EXPECT_TRUE(modules[3].showsProcesses);
        EXPECT_EQ(loaded->popoverInterval, 2);

        // A user choice made afterwards stays: the third migration ran once.
        StoredPreferences chosen = *loaded;
        chosen.modules.wrappedValue[3].showsProcesses = false;
        chosen.popoverInterval = 1;
        EXPECT_TRUE(chosen.save(fresh));
        PreferencesViewModel next;
        const auto reloaded = migrateAndLoadPreferences(fresh, next);
        ASSERT_TRUE(reloaded);
        EXPECT_FALSE(reloaded->modules.wrappedValue[3].showsProcesses);
        EXPECT_FALSE(next.settings(ModuleKind::network).showsProcesses);
        EXPECT_EQ(next.popoverInterval(), 1);
    }
    {
        // An undecodable document is left to load: the id is still recorded.
        MemoryDefaults other;
        EXPECT_TRUE(other.setObject(StoredPreferences::documentKey,
                                    DefaultsValue(bytes(fixture("bad-appearance.json")))));
        // Runs only the third migration. It records its id even though the document cannot be
        // decoded, and it neither rewrites the document nor copies it aside.
        StoredPreferences::migrate(StoredPreferences::migrations()[2], other);
        EXPECT_EQ(other.stringArray(StoredPreferences::migrationsKey),
                  std::vector<std::string>{"2026-11-02-network-process-list"});
        EXPECT_EQ(other.data(StoredPreferences::documentKey), bytes(fixture("bad-appearance.json")));
        EXPECT_EQ(other.object(StoredPreferences::unreadableKey), std::nullopt);
    }
}

// loadHiddenSensorRows reads at most the first 256 stored entries, drops ids longer than 64
// characters, and collapses duplicates into a set.
TEST_F(StoredPreferencesTests, HiddenSensorRows) {
    MemoryDefaults defaults;
    EXPECT_TRUE(loadHiddenSensorRows(defaults).empty());

    DefaultsArray stored;
    // 300 ids row.1000 to row.1299, all distinct before the overwrites below.
    for (int index = 0; index < 300; ++index)
        stored.emplace_back("row." + std::to_string(1000 + index));
    const std::string long65(65, 'x');
    // Measured in characters this id is at the limit and kept; measured in bytes it would be
    // dropped like long65.
    const std::string accented64 = std::string(63, 'y') + "\xC3\xA9";  // 64 characters, 65 bytes
    stored[10] = DefaultsValue(long65);
    stored[11] = DefaultsValue(accented64);
    stored[12] = DefaultsValue("row.1000");  // a duplicate collapses
    stored[280] = DefaultsValue("late");     // beyond the first 256
    EXPECT_TRUE(defaults.setObject(StoredPreferences::hiddenSensorRowsKey, DefaultsValue(stored)));
    const std::set<std::string> ids = loadHiddenSensorRows(defaults);
    // Of the first 256 entries, long65 is dropped and the duplicate collapses: 256 - 2 = 254.
    EXPECT_EQ(ids.size(), 256U - 2U);
    EXPECT_FALSE(ids.contains(long65));
    EXPECT_TRUE(ids.contains(accented64));
    EXPECT_FALSE(ids.contains("late"));
    EXPECT_FALSE(ids.contains("row.1256"));
    EXPECT_TRUE(ids.contains("row.1255"));

    // The saved list is in byte order, so the uppercase "C" sorts before "a" and "b".
    saveHiddenSensorRows({"b", "a", "C"}, defaults);
    EXPECT_EQ(defaults.stringArray(StoredPreferences::hiddenSensorRowsKey),
              (std::vector<std::string>{"C", "a", "b"}));
    // An empty set removes the key instead of storing an empty array.
    saveHiddenSensorRows({}, defaults);
    EXPECT_EQ(defaults.object(StoredPreferences::hiddenSensorRowsKey), std::nullopt);

    // One non-string element makes the whole list unreadable, so the valid "a" is not kept either.
    EXPECT_TRUE(defaults.setObject(StoredPreferences::hiddenSensorRowsKey,
                                   DefaultsValue(DefaultsArray{"a", DefaultsValue(2)})));
    EXPECT_TRUE(loadHiddenSensorRows(defaults).empty());
}

}  // namespace stored_preferences_tests
}  // namespace varnel

namespace varnel {
namespace stored_preferences_tests {

// Identity of the file on disk: replacing the file changes the inode, and writing to it changes
// the modification time, so an equal state means no write happened.
struct FileState {
    // Zero until filled by fileState; a failed stat also leaves it zero.
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileState& other) const {
        return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Records the inode and modification time of a path, recording a test failure if stat fails.
FileState fileState(const std::filesystem::path& path) {
    // Zero-initialised so that a failed stat returns a state of zeros instead of stack garbage.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return FileState{info.st_ino, info.st_mtim};
}

// One launch of the application's preference steps, in a process of its own over the defaults
// file of $XDG_CONFIG_HOME: the migrations, the load, then `after` (a save, say).
void launch(const std::function<void(Defaults&, PreferencesViewModel&)>& after = {}) {
    // Each launch runs in a child process, so every launch opens the defaults file fresh and the
    // test's own process state is not touched.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // Child branch: it reads the file chosen by $XDG_CONFIG_HOME, which was inherited from the
    // parent at the fork.
    if (child == 0) {
        StandardDefaults defaults(StandardDefaults::standardFile());
        PreferencesViewModel model;
        migrateAndLoadPreferences(defaults, model);
        if (after) after(defaults, model);
        // _Exit ends the child at once, without atexit handlers or static destructors, so the copy
        // of the test runner inside the child does not go on to run or report anything.
        std::_Exit(0);
    }
    int status = 0;
    // The parent waits for the child and requires a normal exit with status 0 before it reads the
    // file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs successive launches against one defaults file and reads the results through a
// StandardDefaults of the test's own process.
TEST_F(StoredPreferencesTests, LaunchesSharingOneConfigFolder) {
    // mkdtemp replaces the XXXXXX in place and creates the folder, so pattern then holds the real
    // path.
    char pattern[] = "/tmp/varnel-preferences-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    // The previous value is saved so it can be restored, or unset if there was none, at the end of
    // the test.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::filesystem::path file = StandardDefaults::standardFile();
    ASSERT_TRUE(file.string().starts_with(folder.string()));
    // The parent's reader and every launched child use the same file path.
    StandardDefaults reader(file);

    // A first launch records the four migration ids and nothing else.
    launch();
    // After the first launch the domain holds only the migration ids.
    EXPECT_EQ(reader.persistentDomain().size(), 1U);
    EXPECT_EQ(reader.stringArray(StoredPreferences::migrationsKey)->size(), 4U);

    // The same undecodable document at two launches is set aside once.
    const DefaultsData bad = bytes(fixture("bad-appearance.json"));
    ASSERT_TRUE(reader.setObject(StoredPreferences::documentKey, DefaultsValue(bad)));
    launch();
    EXPECT_EQ(reader.data(StoredPreferences::unreadableKey), bad);
    // The state right after the bad document was set aside.
    const FileState setAside = fileState(file);
    launch();
    // A second launch with the same bad document leaves the file's inode and modification time
    // unchanged: nothing is set aside again.
    EXPECT_EQ(fileState(file), setAside);

    // A save replaces it; the written document is compact UTF-8 JSON with its keys.
    launch([](Defaults& defaults, PreferencesViewModel& model) {
        model.setAppearance(AppearancePreference::dark);
        model.setNotchModules(std::vector<ModuleKind>{ModuleKind::cpu});
        EXPECT_TRUE(StoredPreferences::snapshot(model).save(defaults));
    });
    // The child's save is read back through the parent's reader and decoded to check the dark
    // appearance.
    EXPECT_EQ(StoredPreferences::decode(reader.data(StoredPreferences::documentKey)->bytes)->appearance,
              AppearancePreference::dark);
    // The outside check runs only when python3 is installed; the listed keys must appear in the
    // written document.
    if (::access("/usr/bin/python3", X_OK) == 0) {
        const std::string command = "/usr/bin/python3 " + std::string(VARNEL_FIXTURES) +
                                    "/../Support/check_preferences_document.py " + file.string() +
                                    " popoverInterval weather sensors barMode notchModules";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // An unchanged snapshot writes nothing: the file keeps its inode and modification time.
    const FileState written = fileState(file);
    launch([](Defaults& defaults, PreferencesViewModel& model) {
        EXPECT_FALSE(StoredPreferences::snapshot(model).save(defaults));
    });
    // The reloaded model snapshots to the stored document, so save writes nothing and the file
    // state is unchanged.
    EXPECT_EQ(fileState(file), written);
    EXPECT_EQ(reader.stringArray(StoredPreferences::migrationsKey)->size(), 4U);

    // The environment variable is restored before the folder is removed, so later tests see the
    // value they had before.
    if (previous != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // Deletes the temporary folder together with the defaults file the launches wrote.
    std::filesystem::remove_all(folder);
}

}  // namespace stored_preferences_tests
}  // namespace varnel
