#include "App/Settings/SettingsDefaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/StandardDefaults.h"

namespace varnel {
namespace settings_defaults_tests {

// A store that refuses every write while `refusing` is set, as a read-only folder does.
class RefusingDefaults final : public Defaults {
public:
    bool refusing = false;
    int writes = 0;
    std::string reason;
    MemoryDefaults values;

    std::optional<DefaultsValue> object(std::string_view key) const override { return values.object(key); }
    bool setObject(std::string_view key, std::optional<DefaultsValue> value) override {
        ++writes;
        return !refusing && values.setObject(key, std::move(value));
    }
    bool removeObject(std::string_view key) override {
        ++writes;
        return !refusing && values.removeObject(key);
    }
    void registerDefaults(const DefaultsDictionary& defaults) override { values.registerDefaults(defaults); }
    DefaultsDictionary dictionaryRepresentation() const override { return values.dictionaryRepresentation(); }
    std::string lastWriteFailure() const override { return refusing ? reason : std::string(); }
};

TEST(SettingsDefaults, KeepsRefusedWritesReportsOnceAndSavesThemWithTheNextWrite) {
    RefusingDefaults store;
    ASSERT_TRUE(store.values.setInteger("removed", 1));
    DiagnosticsRecorder recorder;
    SettingsDefaults settings(store, recorder.diagnostics());

    store.refusing = true;
    store.reason = "writing defaults.json.tmp: ENOSPC (No space left on device)";
    EXPECT_TRUE(settings.setInteger("a", 1));
    EXPECT_TRUE(settings.setBool("b", true));
    EXPECT_TRUE(settings.setInteger("a", 2));
    EXPECT_TRUE(settings.removeObject("removed"));
    // Reads answer with what was asked; nothing reached the store; one line for the whole outage.
    EXPECT_EQ(settings.integerValue("a"), 2);
    EXPECT_TRUE(settings.boolValue("b"));
    EXPECT_FALSE(settings.object("removed"));
    EXPECT_FALSE(store.values.object("a"));
    EXPECT_EQ(settings.dictionaryRepresentation().count("removed"), 0u);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(
        recorder.messages()[0].rfind(
            "settings could not be saved: writing defaults.json.tmp: ENOSPC (No space left on device); \"a\"",
            0),
        0u)
        << recorder.messages()[0];
    EXPECT_TRUE(settings.hasUnsaved());
    EXPECT_TRUE(settings.isUnsaved("a"));
    EXPECT_FALSE(settings.isUnsaved("c"));
    // Another cause is said once more.
    store.reason = "another process holds defaults.json.lock";
    EXPECT_TRUE(settings.setInteger("a", 3));
    EXPECT_TRUE(settings.setInteger("a", 2));
    ASSERT_EQ(recorder.messages().size(), 2u);
    EXPECT_EQ(recorder.messages()[1].rfind(
                  "settings could not be saved: another process holds defaults.json.lock; ", 0),
              0u)
        << recorder.messages()[1];

    store.refusing = false;
    EXPECT_TRUE(settings.setInteger("c", 3));
    EXPECT_FALSE(settings.hasUnsaved());
    EXPECT_EQ(store.values.integerValue("a"), 2);
    EXPECT_TRUE(store.values.boolValue("b"));
    EXPECT_EQ(store.values.integerValue("c"), 3);
    EXPECT_FALSE(store.values.object("removed"));
    EXPECT_FALSE(settings.isUnsaved("a"));
    EXPECT_EQ(recorder.messages(), (std::vector<std::string>{recorder.messages()[0], recorder.messages()[1],
                                                             "settings are saved again"}));

    // At the end, one more try; what it cannot save is counted.
    store.refusing = true;
    EXPECT_TRUE(settings.setInteger("d", 4));
    settings.saveWaiting();
    EXPECT_EQ(
        recorder.messages().back(),
        "settings could not be saved at the end: another process holds defaults.json.lock; 1 change is lost");
    store.refusing = false;
    settings.saveWaiting();
    EXPECT_EQ(store.values.integerValue("d"), 4);
    EXPECT_EQ(recorder.messages().back(), "settings are saved again");
}

TEST(SettingsDefaults, RefusesWhatNoStoreCanKeepWithoutKeepingIt) {
    RefusingDefaults store;
    DiagnosticsRecorder recorder;
    SettingsDefaults settings(store, recorder.diagnostics());
    EXPECT_FALSE(settings.setDouble("nan", std::nan("")));
    EXPECT_FALSE(settings.setObject("text", DefaultsValue(std::string("\xff\xfe"))));
    EXPECT_FALSE(settings.hasUnsaved());
    EXPECT_FALSE(settings.object("nan"));
    EXPECT_TRUE(recorder.messages().empty());
    EXPECT_EQ(store.writes, 0);
}

// The read-only folder, with the real file store: as nobody when the test runs as root (whom no
// folder mode stops), in a child process.
std::string readOnlyFolderScenario(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "defaults.json";
    StandardDefaults standard(file);
    DiagnosticsRecorder recorder;
    SettingsDefaults settings(standard, recorder.diagnostics());
    if (::chmod(folder.c_str(), 0500) != 0) return "chmod 0500 failed";
    if (!settings.setInteger("preferences.diskHistory.retentionDays", 7)) return "write refused";
    if (!settings.setBool("preferences.diskHistory.enabled", true)) return "second write refused";
    if (std::filesystem::exists(file)) return "the read-only folder took the file";
    if (recorder.messages().size() != 1)
        return "expected one line while failing, got " + std::to_string(recorder.messages().size());
    if (settings.integerValue("preferences.diskHistory.retentionDays") != 7) return "kept value not read";
    if (::chmod(folder.c_str(), 0700) != 0) return "chmod 0700 failed";
    if (!settings.setInteger("preferences.backgroundHistory.interval", 10)) return "write after recovery";
    StandardDefaults reread(file);
    if (reread.integerValue("preferences.diskHistory.retentionDays") != 7 ||
        !reread.boolValue("preferences.diskHistory.enabled") ||
        reread.integerValue("preferences.backgroundHistory.interval") != 10)
        return "the file lacks a change made while failing";
    if (recorder.messages().size() != 2 || recorder.messages()[1] != "settings are saved again")
        return "no line when saving works again";
    return "";
}

TEST(SettingsDefaults, ReadOnlySettingsFolderLosesNoChange) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnel-settings-ro-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::string failure;
        if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) failure = "could not become nobody";
        if (failure.empty()) failure = readOnlyFolderScenario(folder);
        if (!failure.empty()) (void)!::write(channel[1], failure.data(), failure.size());
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(channel[1]);
    std::string failure;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        failure.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << failure;
}

TEST(SettingsDefaults, AValueKeptWhileAStoppedProcessHeldTheLockIsSavedOnceItLetsGo) {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-settings-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "defaults.json";
    StandardDefaults store(file);
    ASSERT_TRUE(store.setInteger("before", 1));
    ManualExecutor main;
    DiagnosticsRecorder recorder;
    {
        SettingsDefaults settings(store, recorder.diagnostics(), &main);
        // A stopped process's hold: another open file of the lock file, as another process has.
        const int holder = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        EXPECT_TRUE(settings.setInteger("kept", 7));
        EXPECT_TRUE(settings.isUnsaved("kept"));
        main.runUntilIdle();

        // The holder lets go; the event loop turns, and nobody writes anything.
        ::close(holder);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point letGo = Clock::now();
        while (settings.isUnsaved("kept") && Clock::now() - letGo < std::chrono::seconds(1)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            main.runUntilIdle();
        }
        EXPECT_FALSE(settings.isUnsaved("kept"));
        EXPECT_EQ(StandardDefaults(file).integerValue("kept"), 7);
        EXPECT_EQ(recorder.messages().back(), "settings are saved again");
    }
    // Gone with its settings, the store calls nothing any more.
    const int holder = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(store.setInteger("refused", 1));
    ::close(holder);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(main.runUntilIdle(), 0u);
    std::filesystem::remove_all(pattern);
}

}  // namespace settings_defaults_tests
}  // namespace varnel
