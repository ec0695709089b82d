#include "App/Settings/SettingsDefaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "App/Settings/SettingsKeys.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/SerialQueue.h"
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

// A store whose patient writes wait while `closed`, as a file whose lock another process holds;
// writes that may not wait are refused meanwhile. Every write's key and value, in order, in
// `written`.
class GatedDefaults final : public Defaults {
public:
    MemoryDefaults values;

    void close() {
        const std::lock_guard guard(mutex_);
        closed_ = true;
    }
    void open() {
        const std::lock_guard guard(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    // From now on writes that may not wait are refused, open or not.
    void refuseAtOnce() {
        const std::lock_guard guard(mutex_);
        refusingAtOnce_ = true;
    }
    // Waits until a patient write waits at the gate.
    bool waitForAWaitingWrite() {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [this] { return waiting_ > 0; });
    }
    std::vector<std::pair<std::string, std::optional<DefaultsValue>>> written() const {
        const std::lock_guard guard(mutex_);
        return written_;
    }

    std::optional<DefaultsValue> object(std::string_view key) const override { return values.object(key); }
    bool setObject(std::string_view key, std::optional<DefaultsValue> value) override {
        std::unique_lock guard(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return !closed_; });
        --waiting_;
        written_.emplace_back(std::string(key), value);
        return values.setObject(key, std::move(value));
    }
    bool setObjectAtOnce(std::string_view key, std::optional<DefaultsValue> value) override {
        {
            const std::lock_guard guard(mutex_);
            if (closed_ || waiting_ > 0 || refusingAtOnce_) return false;
            written_.emplace_back(std::string(key), value);
        }
        return values.setObject(key, std::move(value));
    }
    bool removeObject(std::string_view key) override { return setObject(key, std::nullopt); }
    void registerDefaults(const DefaultsDictionary& defaults) override { values.registerDefaults(defaults); }
    DefaultsDictionary dictionaryRepresentation() const override { return values.dictionaryRepresentation(); }
    std::string lastWriteFailure() const override { return "another process holds defaults.json.lock"; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool refusingAtOnce_ = false;
    int waiting_ = 0;
    std::vector<std::pair<std::string, std::optional<DefaultsValue>>> written_;
};

TEST(SettingsDefaults, WritesMadeWhileTheWriterWaitsForTheStoreReturnAtOnceAndAreWrittenInOrderAfterIt) {
    GatedDefaults store;
    DiagnosticsRecorder recorder;
    SerialQueue writer("settings test");
    SettingsDefaults settings(store, recorder.diagnostics(), &writer);
    // An open store takes a write where it is made: saved when it returns.
    EXPECT_TRUE(settings.setInteger("first", 1));
    EXPECT_FALSE(settings.isUnsaved("first"));
    EXPECT_EQ(store.values.integerValue("first"), 1);

    store.close();
    EXPECT_TRUE(settings.setInteger("a", 1));
    ASSERT_TRUE(store.waitForAWaitingWrite());
    // The writer waits in the store with a=1; these return, and read back, meanwhile.
    EXPECT_TRUE(settings.setInteger("a", 2));
    EXPECT_TRUE(settings.setInteger("b", 3));
    EXPECT_TRUE(settings.removeObject("first"));
    EXPECT_TRUE(settings.setInteger("b", 4));
    EXPECT_EQ(settings.integerValue("a"), 2);
    EXPECT_EQ(settings.integerValue("b"), 4);
    EXPECT_FALSE(settings.object("first"));
    EXPECT_TRUE(settings.isUnsaved("a"));
    EXPECT_FALSE(store.values.object("a"));

    store.open();
    using Clock = std::chrono::steady_clock;
    for (const Clock::time_point begun = Clock::now();
         settings.hasUnsaved() && Clock::now() - begun < std::chrono::seconds(10);)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(settings.hasUnsaved());
    // The write under way first; then each key with its last value, in the order last asked.
    using Written = std::vector<std::pair<std::string, std::optional<DefaultsValue>>>;
    EXPECT_EQ(store.written(), (Written{{"first", DefaultsValue(1)},
                                        {"a", DefaultsValue(1)},
                                        {"a", DefaultsValue(2)},
                                        {"first", std::nullopt},
                                        {"b", DefaultsValue(4)}}));
    EXPECT_EQ(store.values.dictionaryRepresentation(),
              (DefaultsDictionary{{"a", DefaultsValue(2)}, {"b", DefaultsValue(4)}}));
}

TEST(SettingsDefaults, TheEndCountsAWriteStillUnderWayByHowItEndsAndSaysALaterChangeLost) {
    GatedDefaults store;
    DiagnosticsRecorder recorder;
    SerialQueue writer("settings test");
    SettingsDefaults settings(store, recorder.diagnostics(), &writer);
    store.close();
    EXPECT_TRUE(settings.setInteger("a", 1));
    ASSERT_TRUE(store.waitForAWaitingWrite());
    EXPECT_TRUE(settings.setInteger("b", 2));

    // The end stops waiting for the writer's write of "a" (its disk is slow, say): how many changes
    // are lost is not known yet, and nothing is said.
    settings.saveWaiting();
    EXPECT_TRUE(recorder.messages().empty()) << recorder.messages().front();
    // That write is saved after all, and "b" is refused: one change is lost, said once.
    store.refuseAtOnce();
    store.open();
    using Clock = std::chrono::steady_clock;
    for (const Clock::time_point begun = Clock::now();
         recorder.messages().empty() && Clock::now() - begun < std::chrono::seconds(30);)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(recorder.messages(),
              std::vector<std::string>{"settings could not be saved at the end: another "
                                       "process holds defaults.json.lock; 1 change is lost"});
    EXPECT_EQ(store.values.integerValue("a"), 1);

    // A change made after that (the fans' mark, as they are put back to automatic) is said lost on
    // its own rather than kept where nothing saves it any more.
    EXPECT_TRUE(settings.removeObject(SettingsKeys::fanManualControlEngaged.name));
    ASSERT_EQ(recorder.messages().size(), 2u);
    EXPECT_EQ(
        recorder.messages()[1],
        "settings could not be saved at the end: another process holds defaults.json.lock; the change of "
        "\"fanManualControlEngaged\" is lost");
}

// Passes everything to `store`, noting when each write asked of it began: the moment a write
// began is the program's, however long the disk then takes to keep it.
class NotedDefaults final : public Defaults {
public:
    using Clock = std::chrono::steady_clock;

    explicit NotedDefaults(Defaults& store) : store_(store) {}

    // When the first write asked since `since` began; nullopt when none was.
    std::optional<Clock::time_point> firstWriteSince(Clock::time_point since) const {
        const std::lock_guard guard(mutex_);
        for (const Clock::time_point began : began_)
            if (began >= since) return began;
        return std::nullopt;
    }

    std::optional<DefaultsValue> object(std::string_view key) const override { return store_.object(key); }
    bool setObject(std::string_view key, std::optional<DefaultsValue> value) override {
        note();
        return store_.setObject(key, std::move(value));
    }
    bool setObjectAtOnce(std::string_view key, std::optional<DefaultsValue> value) override {
        note();
        return store_.setObjectAtOnce(key, std::move(value));
    }
    bool removeObject(std::string_view key) override {
        note();
        return store_.removeObject(key);
    }
    void registerDefaults(const DefaultsDictionary& defaults) override { store_.registerDefaults(defaults); }
    DefaultsDictionary dictionaryRepresentation() const override { return store_.dictionaryRepresentation(); }
    std::string lastWriteFailure() const override { return store_.lastWriteFailure(); }
    void setWritableHandler(std::function<void()> handler) override {
        store_.setWritableHandler(std::move(handler));
    }

private:
    void note() {
        const std::lock_guard guard(mutex_);
        began_.push_back(Clock::now());
    }

    Defaults& store_;
    mutable std::mutex mutex_;
    std::vector<Clock::time_point> began_;
};

TEST(SettingsDefaults, AValueKeptWhileAStoppedProcessHeldTheLockIsSavedOnceItLetsGo) {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-settings-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "defaults.json";
    StandardDefaults store(file);
    ASSERT_TRUE(store.setInteger("before", 1));
    DiagnosticsRecorder recorder;
    using Clock = std::chrono::steady_clock;
    const auto saidCount = [&] { return recorder.messages().size(); };
    {
        SerialQueue writer("settings test");
        NotedDefaults noted(store);
        SettingsDefaults settings(noted, recorder.diagnostics(), &writer);
        // A stopped process's hold: another open file of the lock file, as another process has.
        const int holder = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        // The writes return and read back while the writer waits for the lock: its wait runs out
        // (and is said) only 2 s later.
        EXPECT_TRUE(settings.setInteger("kept", 7));
        EXPECT_TRUE(settings.setInteger("other", 1));
        EXPECT_TRUE(settings.setInteger("kept", 8));
        EXPECT_EQ(settings.integerValue("kept"), 8);
        EXPECT_EQ(settings.integerValue("before"), 1);
        EXPECT_EQ(saidCount(), 0u) << "a write waited for the lock";
        EXPECT_TRUE(settings.isUnsaved("kept"));
        for (const Clock::time_point begun = Clock::now();
             saidCount() == 0 && Clock::now() - begun < std::chrono::seconds(10);)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(saidCount(), 1u);
        EXPECT_NE(recorder.messages()[0].find("another process holds " + file.string() +
                                              ".lock and has written nothing for 2 s"),
                  std::string::npos)
            << recorder.messages()[0];

        // The holder lets go, and nobody writes anything: the kept values are written at once. How
        // long the disk then takes to keep them is its own (beside a disk another process fills,
        // seconds); what is judged is that their write began at once.
        const Clock::time_point letGo = Clock::now();
        ::close(holder);
        while (settings.hasUnsaved() && Clock::now() - letGo < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(settings.hasUnsaved());
        const std::optional<Clock::time_point> began = noted.firstWriteSince(letGo);
        ASSERT_TRUE(began.has_value()) << "nothing was written once the holder let go";
        EXPECT_LT(*began - letGo, std::chrono::seconds(2))
            << "the kept values were written only "
            << std::chrono::duration_cast<std::chrono::milliseconds>(*began - letGo).count()
            << " ms after the holder let go";
        EXPECT_EQ(
            StandardDefaults(file).persistentDomain(),
            (DefaultsDictionary{
                {"before", DefaultsValue(1)}, {"kept", DefaultsValue(8)}, {"other", DefaultsValue(1)}}));
        EXPECT_EQ(recorder.messages().back(), "settings are saved again");

        // At the end, with the writer waiting for the lock again: at most 2 s more, and what is lost
        // is said (by the writer, once its wait runs out, where the end stopped waiting first).
        const int again = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(again, LOCK_EX), 0);
        EXPECT_TRUE(settings.setInteger("late", 1));
        const Clock::time_point ending = Clock::now();
        settings.saveWaiting();
        EXPECT_LT(Clock::now() - ending, SettingsDefaults::endPatience + std::chrono::seconds(1));
        const auto endSaid = [&] {
            const std::vector<std::string> said = recorder.messages();
            return said.back().starts_with("settings could not be saved at the end: ");
        };
        for (const Clock::time_point begun = Clock::now();
             !endSaid() && Clock::now() - begun < std::chrono::seconds(30);)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(recorder.messages().back().rfind(
                      "settings could not be saved at the end: another process holds ", 0),
                  0u)
            << recorder.messages().back();
        EXPECT_TRUE(recorder.messages().back().ends_with("; 1 change is lost")) << recorder.messages().back();
        ::close(again);
    }
    // Gone with its settings and their writer, the store calls nothing of theirs any more: the
    // watch of a refused write tells only the handler set now.
    std::mutex mutex;
    std::condition_variable told;
    bool freed = false;
    store.setWritableHandler([&] {
        const std::lock_guard guard(mutex);
        freed = true;
        told.notify_all();
    });
    const int holder = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(store.setObjectAtOnce("refused", DefaultsValue(1)));
    ::close(holder);
    {
        std::unique_lock guard(mutex);
        EXPECT_TRUE(told.wait_for(guard, std::chrono::seconds(10), [&] { return freed; }));
    }
    store.setWritableHandler(nullptr);
    EXPECT_TRUE(store.setInteger("after", 1));
    std::filesystem::remove_all(pattern);
}

TEST(SettingsDefaults, ADamagedFileAStoppedProcessHeldAtTheStartIsSetAsideAndToldBeforeAnyKeptWrite) {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-settings-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "defaults.json";
    const std::filesystem::path copy = file.string() + ".unreadable";
    const std::string damaged = "{\"before\": 1, \"cut\": tr";
    std::ofstream(file, std::ios::binary) << damaged;
    const auto bytes = [](const std::filesystem::path& path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    };
    // A stopped process's hold from before the start.
    const int holder = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    StandardDefaults store(file);
    bool deferred = false;
    ASSERT_EQ(store.setAsideDamagedFile(false, &deferred), std::nullopt);
    ASSERT_TRUE(deferred);
    DiagnosticsRecorder recorder;
    std::mutex mutex;
    std::condition_variable told;
    std::vector<DefaultsRecovery> recoveries;
    {
        SerialQueue writer("settings test");
        SettingsDefaults settings(store, recorder.diagnostics(), &writer);
        settings.doFirst([&](bool patient) {
            bool later = false;
            const std::optional<DefaultsRecovery> recovery = store.setAsideDamagedFile(patient, &later);
            if (later) return false;
            const std::lock_guard guard(mutex);
            if (recovery) recoveries.push_back(*recovery);
            told.notify_all();
            return true;
        });
        // A write returns at once and reads back; the damaged file stays untouched, its set-aside
        // first in line.
        EXPECT_TRUE(settings.setInteger("kept", 8));
        EXPECT_EQ(settings.integerValue("kept"), 8);
        EXPECT_EQ(settings.integerValue("before"), 1);
        EXPECT_TRUE(settings.isUnsaved("kept"));
        // The writer's wait runs out (said once), and still nothing is written.
        using Clock = std::chrono::steady_clock;
        for (const Clock::time_point begun = Clock::now();
             recorder.messages().empty() && Clock::now() - begun < std::chrono::seconds(30);)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(recorder.messages().size(), 1u);
        EXPECT_NE(recorder.messages()[0].find("another process holds "), std::string::npos)
            << recorder.messages()[0];
        EXPECT_EQ(bytes(file), damaged);
        EXPECT_FALSE(std::filesystem::exists(copy));

        // The holder lets go: the file is set aside and told once, then the kept write is saved.
        ::close(holder);
        {
            std::unique_lock guard(mutex);
            ASSERT_TRUE(told.wait_for(guard, std::chrono::seconds(30), [&] { return !recoveries.empty(); }));
        }
        for (const Clock::time_point begun = Clock::now();
             settings.hasUnsaved() && Clock::now() - begun < std::chrono::seconds(30);)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(settings.hasUnsaved());
        EXPECT_TRUE(settings.setInteger("later", 2));
    }
    ASSERT_EQ(recoveries.size(), 1u);
    EXPECT_EQ(recoveries[0].damage, DefaultsDamage::cutShort);
    EXPECT_EQ(recoveries[0].kept, 1u);
    EXPECT_EQ(recoveries[0].copy, copy);
    EXPECT_EQ(bytes(copy), damaged);
    EXPECT_EQ(StandardDefaults(file).persistentDomain(),
              (DefaultsDictionary{
                  {"before", DefaultsValue(1)}, {"kept", DefaultsValue(8)}, {"later", DefaultsValue(2)}}));
    std::filesystem::remove_all(pattern);
}

}  // namespace settings_defaults_tests
}  // namespace varnel
