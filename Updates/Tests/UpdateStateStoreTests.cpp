/*
 * Checks the update settings' text forms and intervals, the UpdateState value, and
 * UpdateStateStore. The store reads and writes update settings, launch bookkeeping and the
 * ready-reminder dismissal under nine keys. In-memory tests build stores over a MemoryDefaults
 * through DefaultsUpdateValueStore; the file test uses StandardDefaults instead. Its fixture
 * points XDG_CONFIG_HOME at a new temporary folder so the standard defaults file lands there, and
 * an external Python reader checks what was written.
 */
#include "Updates/UpdateStateStore.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Foundation/MemoryDefaults.h"
#include "Foundation/StandardDefaults.h"
#include "Updates/UpdateState.h"

namespace varnel {
namespace update_state_store_tests {

using namespace std::chrono_literals;

// The key names are given by position, so their order must follow the fields of UpdateStateKeys;
// the file test reads the same names back.
const UpdateStateKeys keys{
    "VNUpdatesConsent",
    "VNUpdatesFrequency",
    "VNUpdatesDownloadsAutomatically",
    "VNUpdatesLaunchCount",
    "VNUpdatesLastLaunchedVersion",
    "VNUpdatesLastLaunchedBuild",
    "VNUpdatesLoginItemWasEnabled",
    "VNUpdatesDismissedVersion",
    "VNUpdatesDismissedAt",
};

// A millisecond count with a nonzero fraction, so a round trip through the store shows that
// milliseconds are kept.
const Date someDate = Date(std::chrono::milliseconds(1'765'603'200'125));

TEST(UpdateSettings, RawValuesAndIntervals) {
    EXPECT_EQ(toString(UpdateConsent::notAsked), "notAsked");
    EXPECT_EQ(toString(UpdateConsent::accepted), "accepted");
    EXPECT_EQ(toString(UpdateConsent::declined), "declined");
    // Parsing is case sensitive and accepts only the exact raw names.
    EXPECT_EQ(updateConsentFromString("Accepted"), std::nullopt);
    EXPECT_EQ(updateConsentFromString("declined"), UpdateConsent::declined);
    EXPECT_EQ(toString(UpdateFrequency::daily), "daily");
    EXPECT_EQ(updateFrequencyFromString("weekly"), UpdateFrequency::weekly);
    EXPECT_EQ(updateFrequencyFromString("hourly"), std::nullopt);
    EXPECT_EQ(interval(UpdateFrequency::daily), 86400s);
    EXPECT_EQ(interval(UpdateFrequency::weekly), 604800s);
    // A month is 30 days of 86400 s.
    EXPECT_EQ(interval(UpdateFrequency::monthly), 2592000s);
    // Automatic checks follow the consent alone; the download flag, false in one case and true in
    // the other, changes nothing.
    EXPECT_TRUE(
        (UpdateSettings{UpdateConsent::accepted, UpdateFrequency::daily, false}.checksAutomatically()));
    EXPECT_FALSE(
        (UpdateSettings{UpdateConsent::declined, UpdateFrequency::daily, true}.checksAutomatically()));
    // A default UpdateState has no manual check available and shows no consent question, dot or
    // problem.
    const UpdateState initial;
    EXPECT_EQ(initial.manualCheck, ManualCheck::unavailable);
    EXPECT_FALSE(initial.asksConsent || initial.showsBarDot || initial.lastProblemDuringUpdate);
    UpdateState changed;
    changed.notice = UpdateNotice::ready(UpdateInfo{"2.1", "341", std::nullopt, std::nullopt, 1000, false});
    EXPECT_NE(changed, initial);
    // Notices carrying the same info still differ by kind.
    EXPECT_NE(UpdateNotice::ready(*changed.notice->info), UpdateNotice::available(*changed.notice->info));
}

TEST(UpdateStateStore, ReadsDefaultsForAbsentAndWrongValues) {
    struct Case {
        const char* name;
        DefaultsDictionary stored;
        UpdateSettings settings;
        std::int64_t launches;
        bool loginItem;
    };
    const UpdateSettings defaults{UpdateConsent::notAsked, UpdateFrequency::daily, true};
    // Any value that is missing, of another kind or not an exact raw name falls back to the
    // defaults, and a double is not taken as a launch count even when whole. No row writes the two
    // dismissal keys, so every row reads no dismissal.
    const Case cases[] = {
        {"empty", {}, defaults, 0, false},
        {"names no case",
         {{"VNUpdatesConsent", DefaultsValue("maybe")}, {"VNUpdatesFrequency", DefaultsValue("hourly")}},
         defaults,
         0,
         false},
        {"wrong kinds",
         {{"VNUpdatesConsent", DefaultsValue(1)},
          {"VNUpdatesFrequency", DefaultsValue(true)},
          {"VNUpdatesDownloadsAutomatically", DefaultsValue("NO")},
          {"VNUpdatesLaunchCount", DefaultsValue("3")},
          {"VNUpdatesLoginItemWasEnabled", DefaultsValue(1)}},
         defaults,
         0,
         false},
        {"a double is no launch count", {{"VNUpdatesLaunchCount", DefaultsValue(3.0)}}, defaults, 0, false},
        {"stored",
         {{"VNUpdatesConsent", DefaultsValue("declined")},
          {"VNUpdatesFrequency", DefaultsValue("monthly")},
          {"VNUpdatesDownloadsAutomatically", DefaultsValue(false)},
          {"VNUpdatesLaunchCount", DefaultsValue(7)},
          {"VNUpdatesLoginItemWasEnabled", DefaultsValue(true)}},
         {UpdateConsent::declined, UpdateFrequency::monthly, false},
         7,
         true},
    };
    for (const Case& c : cases) {
        MemoryDefaults memory;
        // Each case starts from empty memory so no values carry over between rows.
        for (const auto& [key, value] : c.stored)
            ASSERT_TRUE(memory.setObject(key, value));
        DefaultsUpdateValueStore values(memory);
        const UpdateStateStore store(values, keys);
        EXPECT_EQ(store.loadSettings(), c.settings) << c.name;
        EXPECT_EQ(store.launchCount(), c.launches) << c.name;
        EXPECT_EQ(store.loginItemWasEnabled(), c.loginItem) << c.name;
        EXPECT_EQ(store.dismissal(), std::nullopt) << c.name;
    }
}

TEST(UpdateStateStore, WritesAndCounts) {
    MemoryDefaults memory;
    DefaultsUpdateValueStore values(memory);
    UpdateStateStore store(values, keys);
    // countLaunch adds one to the stored count, writes it back as an integer and returns the new
    // value.
    EXPECT_EQ(store.countLaunch(), 1);
    EXPECT_EQ(memory.object("VNUpdatesLaunchCount"), DefaultsValue(1));
    EXPECT_EQ(store.countLaunch(), 2);
    EXPECT_EQ(store.launchCount(), 2);
    // At the largest int64 the count stays there instead of wrapping.
    ASSERT_TRUE(memory.setInteger("VNUpdatesLaunchCount", std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(store.countLaunch(), std::numeric_limits<std::int64_t>::max());

    // recordLaunchedVersion stores the new version and returns the one stored before, or nullopt
    // when none was. The build key works the same way, but an integer under it is of the wrong
    // kind and reads as absent.
    EXPECT_EQ(store.recordLaunchedVersion("2.0"), std::nullopt);
    EXPECT_EQ(store.recordLaunchedVersion("2.0"), "2.0");
    EXPECT_EQ(store.recordLaunchedVersion("2.1"), "2.0");
    EXPECT_EQ(memory.string("VNUpdatesLastLaunchedVersion"), "2.1");
    ASSERT_TRUE(memory.setInteger("VNUpdatesLastLaunchedBuild", 340));
    EXPECT_EQ(store.recordLaunchedBuild("341"), std::nullopt);  // no text stored
    EXPECT_EQ(store.recordLaunchedBuild("341"), "341");

    const UpdateSettings settings{UpdateConsent::accepted, UpdateFrequency::weekly, false};
    // save writes consent and frequency as their raw names and the download flag as a boolean, so
    // loadSettings reads them back unchanged.
    store.save(settings);
    EXPECT_EQ(memory.object("VNUpdatesConsent"), DefaultsValue("accepted"));
    EXPECT_EQ(memory.object("VNUpdatesFrequency"), DefaultsValue("weekly"));
    EXPECT_EQ(memory.object("VNUpdatesDownloadsAutomatically"), DefaultsValue(false));
    EXPECT_EQ(store.loadSettings(), settings);

    store.setLoginItemWasEnabled(true);
    EXPECT_EQ(memory.object("VNUpdatesLoginItemWasEnabled"), DefaultsValue(true));

    // A version without a date is no dismissal; none removes both keys.
    ASSERT_TRUE(memory.setObject("VNUpdatesDismissedVersion", DefaultsValue("2.1")));
    EXPECT_EQ(store.dismissal(), std::nullopt);
    ASSERT_TRUE(memory.setObject("VNUpdatesDismissedAt", DefaultsValue(secondsSinceEpoch(someDate))));
    EXPECT_EQ(store.dismissal(), std::nullopt);  // a number is no date
    ASSERT_TRUE(memory.setObject("VNUpdatesDismissedAt", DefaultsValue("2026-12-13T05:20:00.125Z")));
    EXPECT_EQ(store.dismissal(), std::nullopt);  // neither is text
    // Both keys written together read back as one dismissal with the exact millisecond date.
    store.setDismissal(UpdateDismissal{"2.1", someDate});
    EXPECT_EQ(store.dismissal(), (UpdateDismissal{"2.1", someDate}));
    store.setDismissal(std::nullopt);
    EXPECT_EQ(memory.object("VNUpdatesDismissedVersion"), std::nullopt);
    EXPECT_EQ(memory.object("VNUpdatesDismissedAt"), std::nullopt);
}

// The store over the application's real defaults file, read by an independent reader.
class UpdateStateStoreFile : public ::testing::Test {
protected:
    // mkdtemp replaces the X's to create a new folder. Any previous XDG_CONFIG_HOME is kept before
    // it is overwritten, so TearDown can restore it.
    void SetUp() override {
        char pattern[] = "/tmp/varnel-updates-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        if (previous != nullptr) savedConfigHome = previous;
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    // Restores or unsets the variable so later tests see the environment as before, then removes
    // the folder, ignoring any removal error.
    void TearDown() override {
        if (savedConfigHome)
            ::setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::optional<std::string> savedConfigHome;
};

// What /usr/bin/python3 reads of `file`: one line per update key, "name kind value".
std::string readWithPython(const std::filesystem::path& file) {
    // The script loads the file as JSON, keeps the keys starting with VNUpdates in sorted order
    // and prints name, kind and value for each. An object whose only key is "$date" is reported as
    // a date with its text.
    const std::string command =
        "/usr/bin/python3 -c 'import json, sys\n"
        "values = json.load(open(sys.argv[1]))\n"
        "for name in sorted(k for k in values if k.startswith(\"VNUpdates\")):\n"
        "    v = values[name]\n"
        "    kind = \"date\" if isinstance(v, dict) and list(v) == [\"$date\"] else type(v).__name__\n"
        "    print(name, kind, v[\"$date\"] if kind == \"date\" else json.dumps(v))' " +
        file.string();
    std::string output;
    // If the pipe cannot be opened the result is empty, which fails the comparison in the test.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        // Reads in 512-byte blocks until fread returns 0 at the end of the output.
        while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), count);
        ::pclose(pipe);
    }
    return output;
}

TEST_F(UpdateStateStoreFile, NineKeysInTheDefaultsFile) {
    // Skipped where the reader is missing, since the expected text comes from it.
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/python3";
    const std::filesystem::path file = StandardDefaults::standardFile();
    // Confirms the fixture took effect, so the file lies inside the temporary folder.
    ASSERT_EQ(file, folder / "com.ostrand.VarnelZuvuz" / "defaults.json");
    // Two StandardDefaults over one file: each write reaches the file, so either store sees the
    // other's values, and `other` counts 2 after `one` counted 1.
    StandardDefaults first(file);
    StandardDefaults second(file);
    DefaultsUpdateValueStore firstValues(first), secondValues(second);
    UpdateStateStore one(firstValues, keys), other(secondValues, keys);

    one.save({UpdateConsent::accepted, UpdateFrequency::monthly, false});
    EXPECT_EQ(one.countLaunch(), 1);
    EXPECT_EQ(other.countLaunch(), 2);  // two stores over one file agree
    EXPECT_EQ(one.launchCount(), 2);
    EXPECT_EQ(one.recordLaunchedVersion("2.1"), std::nullopt);
    EXPECT_EQ(other.recordLaunchedBuild("341"), std::nullopt);
    other.setLoginItemWasEnabled(true);
    one.setDismissal(UpdateDismissal{"2.2", someDate});
    EXPECT_EQ(other.dismissal(), (UpdateDismissal{"2.2", someDate}));
    EXPECT_EQ(other.loadSettings(),
              (UpdateSettings{UpdateConsent::accepted, UpdateFrequency::monthly, false}));

    // Strings are quoted by json.dumps and booleans are lowercase. The launch count is an int, and
    // the dismissal is a date text that keeps the milliseconds.
    EXPECT_EQ(readWithPython(file),
              "VNUpdatesConsent str \"accepted\"\n"
              "VNUpdatesDismissedAt date 2025-12-13T05:20:00.125Z\n"
              "VNUpdatesDismissedVersion str \"2.2\"\n"
              "VNUpdatesDownloadsAutomatically bool false\n"
              "VNUpdatesFrequency str \"monthly\"\n"
              "VNUpdatesLastLaunchedBuild str \"341\"\n"
              "VNUpdatesLastLaunchedVersion str \"2.1\"\n"
              "VNUpdatesLaunchCount int 2\n"
              "VNUpdatesLoginItemWasEnabled bool true\n");

    // Wrong kinds written by another program read as the defaults.
    ASSERT_TRUE(first.setObject("VNUpdatesDownloadsAutomatically", DefaultsValue("NO")));
    ASSERT_TRUE(first.setObject("VNUpdatesDismissedAt", DefaultsValue(5)));
    // A new StandardDefaults reads the file again after the writes of the wrong kinds.
    StandardDefaults reopened(file);
    DefaultsUpdateValueStore reopenedValues(reopened);
    const UpdateStateStore fresh(reopenedValues, keys);
    // The string "NO" under the download key reads as the default true and the number under the
    // date key as no dismissal, while the valid launch count is kept.
    EXPECT_TRUE(fresh.loadSettings().downloadsAutomatically);
    EXPECT_EQ(fresh.dismissal(), std::nullopt);
    EXPECT_EQ(fresh.launchCount(), 2);
}

}  // namespace update_state_store_tests
}  // namespace varnel
