#include "Foundation/StandardDefaults.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/ArgumentDomain.h"
#include "Foundation/DefaultsDocument.h"

namespace varnel {
namespace standard_defaults_tests {

namespace fs = std::filesystem;

class StandardDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "varnel-defaults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ / "config" / "com.ostrand.VarnelZuvuz" / "defaults.json";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    static std::string contents(const fs::path& path) {
        std::ifstream stream(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }
    static void put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static struct stat statusOf(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status;
    }

    fs::path folder_;
    fs::path file_;
};

DefaultsDictionary everyKind() {
    return {
        {"flag", DefaultsValue(true)},
        {"count", DefaultsValue(1)},
        {"interval", DefaultsValue(2.0)},
        {"NSStatusItem Preferred Position Varnel.cpu", DefaultsValue(100128.0)},
        {"name", DefaultsValue("Caf\xC3\xA9")},
        {"preferences.v1", DefaultsValue(DefaultsData{{'{', '}', 0x00, 0xFF}})},
        {"preferences.migrations", DefaultsValue(DefaultsArray{DefaultsValue("a"), DefaultsValue("b")})},
        {"nested", DefaultsValue(DefaultsDictionary{{"inner", DefaultsValue(false)}})},
        {"address", DefaultsValue(DefaultsURL{"file:///tmp/x"})},
    };
}

// A write that only tries the lock, against one that waits for it: well under the store's
// patience, however slow a loaded machine makes the try (beside three test runs and a disk writer on
// a sanitizer build, 0.6 s).
constexpr auto notAWait = StandardDefaults::lockPatience * 3 / 4;

TEST_F(StandardDefaultsTest, EveryKindSurvivesTheFileAndPythonReadsIt) {
    {
        StandardDefaults writer(file_);
        for (const auto& [key, value] : everyKind())
            ASSERT_TRUE(writer.setObject(key, value)) << key;
    }
    StandardDefaults reader(file_);  // a fresh store reads only the file
    EXPECT_EQ(reader.persistentDomain(), everyKind());
    EXPECT_EQ(statusOf(file_).st_mode & 0777, 0600u);
    EXPECT_EQ(statusOf(file_.parent_path()).st_mode & 0777, 0700u);

    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    // An independent reader: the file is plain JSON with booleans apart from numbers.
    const std::string script =
        "import base64, json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "assert d['flag'] is True, d['flag']\n"
        "assert type(d['count']) is int and d['count'] == 1\n"
        "assert type(d['interval']) is float and d['interval'] == 2.0\n"
        "assert d['NSStatusItem Preferred Position Varnel.cpu'] == 100128.0\n"
        "assert d['name'] == 'Caf\\u00e9'\n"
        "assert base64.b64decode(d['preferences.v1']['$data'], validate=True) == b'{}\\x00\\xff'\n"
        "assert d['preferences.migrations'] == ['a', 'b']\n"
        "assert d['nested'] == {'inner': False}\n"
        "assert d['address'] == {'$url': 'file:///tmp/x'}\n";
    const fs::path scriptFile = folder_ / "check.py";
    put(scriptFile, script);
    const std::string command = "/usr/bin/python3 '" + scriptFile.string() + "' '" + file_.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(StandardDefaultsTest, DomainsAnswerInOrderArgumentsFileRegistered) {
    StandardDefaults defaults(file_,
                              {{"shared", DefaultsValue("argument")}, {"argumentOnly", DefaultsValue("5")}});
    defaults.registerDefaults({{"shared", DefaultsValue("registered")},
                               {"fileAndRegistered", DefaultsValue("registered")},
                               {"registeredOnly", DefaultsValue(7)}});
    defaults.registerDefaults({{"registeredOnly", DefaultsValue(8)}});  // the later registration wins
    ASSERT_TRUE(defaults.setObject("shared", DefaultsValue("file")));
    ASSERT_TRUE(defaults.setObject("fileAndRegistered", DefaultsValue("file")));

    EXPECT_EQ(defaults.string("shared"), "argument");
    EXPECT_EQ(defaults.string("fileAndRegistered"), "file");
    EXPECT_EQ(defaults.integerValue("registeredOnly"), 8);
    EXPECT_EQ(defaults.integerValue("argumentOnly"), 5);  // argument text reads as a number
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (DefaultsDictionary{{"shared", DefaultsValue("argument")},
                                  {"argumentOnly", DefaultsValue("5")},
                                  {"fileAndRegistered", DefaultsValue("file")},
                                  {"registeredOnly", DefaultsValue(8)}}));

    // Removal touches the file only: the registered value shows through; arguments stay.
    ASSERT_TRUE(defaults.removeObject("fileAndRegistered"));
    EXPECT_EQ(defaults.string("fileAndRegistered"), "registered");
    ASSERT_TRUE(defaults.removeObject("shared"));
    EXPECT_EQ(defaults.string("shared"), "argument");
    // Neither arguments nor registered defaults are ever written.
    EXPECT_EQ(StandardDefaults(file_).persistentDomain(), DefaultsDictionary{});
}

TEST_F(StandardDefaultsTest, SeesWritesOfOtherStoresAndWritesNothingForAnEqualValue) {
    StandardDefaults first(file_);
    StandardDefaults second(file_);
    EXPECT_EQ(first.object("k"), std::nullopt);
    ASSERT_TRUE(second.setInteger("k", 1));
    EXPECT_EQ(first.object("k"), DefaultsValue(1));
    ASSERT_TRUE(first.setInteger("other", 2));  // merges with what the second store wrote
    EXPECT_EQ(second.persistentDomain(),
              (DefaultsDictionary{{"k", DefaultsValue(1)}, {"other", DefaultsValue(2)}}));

    const struct stat before = statusOf(file_);
    EXPECT_TRUE(second.setInteger("k", 1));
    EXPECT_TRUE(second.removeObject("absent"));
    const struct stat after = statusOf(file_);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // A double 1.0 is another value than the whole number 1: it is written.
    EXPECT_TRUE(second.setDouble("k", 1.0));
    EXPECT_NE(statusOf(file_).st_ino, before.st_ino);
    EXPECT_EQ(first.object("k"), DefaultsValue(1.0));
}

TEST_F(StandardDefaultsTest, AnUnparsableFileReadsAsWhatCanBeRecoveredAndIsKeptAtTheNextWrite) {
    const fs::path unreadable = fs::path(file_.string() + ".unreadable");
    const std::string corrupt = "{\"k\": 1, \"cut off";
    put(file_, corrupt);
    StandardDefaults defaults(file_);
    EXPECT_EQ(defaults.object("k"), DefaultsValue(1));
    EXPECT_EQ(defaults.dictionaryRepresentation(), (DefaultsDictionary{{"k", DefaultsValue(1)}}));
    EXPECT_FALSE(fs::exists(unreadable));  // reading changes nothing

    ASSERT_TRUE(defaults.setBool("fresh", true));
    EXPECT_EQ(contents(unreadable), corrupt);
    EXPECT_EQ(defaultsFromDocument(contents(file_)),
              (DefaultsDictionary{{"fresh", DefaultsValue(true)}, {"k", DefaultsValue(1)}}));

    // Another unparsable file, then an empty one, are kept beside the first copy, never over it.
    put(file_, "[1, 2]");
    EXPECT_EQ(defaults.object("fresh"), std::nullopt);
    ASSERT_TRUE(defaults.setBool("again", false));
    EXPECT_EQ(contents(unreadable), corrupt);
    EXPECT_EQ(defaults.persistentDomain(), (DefaultsDictionary{{"again", DefaultsValue(false)}}));
    put(file_, "");
    ASSERT_TRUE(defaults.setInteger("n", 3));
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
        if (entry.path().filename().string().starts_with("defaults.json.unreadable"))
            copies.push_back(contents(entry.path()));
    }
    EXPECT_THAT(copies, ::testing::UnorderedElementsAre(corrupt, "[1, 2]", ""));
}

TEST_F(StandardDefaultsTest, DamagedCopiesNeverReplaceOneAnotherAndBeyondTheBoundTheFirstStays) {
    StandardDefaults defaults(file_);
    const auto keptCopies = [&] {
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
            if (entry.path().filename().string().starts_with("defaults.json.unreadable"))
                kept.push_back(contents(entry.path()));
        }
        std::ranges::sort(kept);
        return kept;
    };
    // The first copy holds the file as it was first damaged; of the later ones the newest stay.
    const auto expected = [](std::size_t made) {
        std::vector<std::string> copies{"{\"damage\": 0"};
        for (std::size_t index = made - (StandardDefaults::maximumDamagedCopies - 1); index < made; ++index)
            copies.push_back("{\"damage\": " + std::to_string(index));
        std::ranges::sort(copies);
        return copies;
    };
    for (std::size_t made = 1; made <= StandardDefaults::maximumDamagedCopies + 3; ++made) {
        const std::size_t index = made - 1;
        put(file_, "{\"damage\": " + std::to_string(index));
        const std::optional<DefaultsRecovery> recovery = defaults.setAsideDamagedFile();
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(contents(recovery->copy), "{\"damage\": " + std::to_string(index));
        if (made > StandardDefaults::maximumDamagedCopies) {
            EXPECT_EQ(keptCopies(), expected(made)) << made;
        }
    }
}

TEST_F(StandardDefaultsTest, ADamagedFileWhoseLockIsHeldElsewhereIsLeftForLaterAndSetAsideOnceFree) {
    const std::string damaged = "{\"kept\": 1, \"cut\": tr";
    put(file_, damaged);
    const fs::path copy = file_.string() + ".unreadable";
    // Another open file description of the lock file, as another process holds it.
    const int holder = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    StandardDefaults defaults(file_);
    std::mutex mutex;
    std::condition_variable told;
    bool free = false;
    defaults.setWritableHandler([&] {
        const std::lock_guard guard(mutex);
        free = true;
        told.notify_all();
    });
    // Without waiting: nothing done, and nothing said yet; the file and its bytes stay for later.
    bool deferred = false;
    EXPECT_EQ(defaults.setAsideDamagedFile(false, &deferred), std::nullopt);
    EXPECT_TRUE(deferred);
    EXPECT_EQ(contents(file_), damaged);
    EXPECT_FALSE(fs::exists(copy));
    // Reads answer with what can be recovered meanwhile.
    EXPECT_EQ(defaults.integerValue("kept"), 1);

    // Once the holder lets go the store says so, and the next try sets the file aside and tells it.
    ::close(holder);
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(told.wait_for(guard, std::chrono::seconds(30), [&] { return free; }));
    }
    const std::optional<DefaultsRecovery> recovery = defaults.setAsideDamagedFile(false, &deferred);
    EXPECT_FALSE(deferred);
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->damage, DefaultsDamage::cutShort);
    EXPECT_EQ(recovery->kept, 1u);
    EXPECT_EQ(recovery->copy, copy);
    EXPECT_EQ(contents(copy), damaged);
    EXPECT_EQ(StandardDefaults(file_).persistentDomain(), (DefaultsDictionary{{"kept", DefaultsValue(1)}}));
    // Told once: the file reads whole now.
    EXPECT_EQ(defaults.setAsideDamagedFile(false, &deferred), std::nullopt);
    EXPECT_FALSE(deferred);
    defaults.setWritableHandler(nullptr);
}

TEST_F(StandardDefaultsTest, ALockHeldElsewhereIsWaitedForOnceThenNotUntilItIsFree) {
    StandardDefaults defaults(file_);
    ASSERT_TRUE(defaults.setInteger("before", 1));
    // Another open file description, as another process holds it.
    const int holder = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    using Clock = std::chrono::steady_clock;
    auto begun = Clock::now();
    EXPECT_FALSE(defaults.setInteger("held", 1));
    const auto waited = Clock::now() - begun;
    EXPECT_GE(waited, StandardDefaults::lockPatience);
    EXPECT_LT(waited, StandardDefaults::lockPatience + std::chrono::seconds(2));
    EXPECT_THAT(defaults.lastWriteFailure(), ::testing::HasSubstr("another process holds"));
    // Later writes and the launch's check of a whole file do not wait.
    begun = Clock::now();
    EXPECT_FALSE(defaults.setInteger("held", 2));
    EXPECT_EQ(StandardDefaults(file_).setAsideDamagedFile(), std::nullopt);
    EXPECT_LT(Clock::now() - begun, notAWait);

    // A process asked to end does not wait at all, even the first time.
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previous), 0);
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
    StandardDefaults ending(file_);
    begun = Clock::now();
    EXPECT_FALSE(ending.setInteger("held", 3));
    EXPECT_LT(Clock::now() - begun, notAWait);
    const timespec none{};
    EXPECT_EQ(::sigtimedwait(&term, nullptr, &none), SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);

    ::close(holder);
    EXPECT_TRUE(defaults.setInteger("after", 1));
    EXPECT_EQ(defaults.persistentDomain(),
              (DefaultsDictionary{{"before", DefaultsValue(1)}, {"after", DefaultsValue(1)}}));
}

TEST_F(StandardDefaultsTest, AWaitGivenUpOnWatchesTheLockAndNeverTakesItFromTheNextWrite) {
    StandardDefaults defaults(file_);
    ASSERT_TRUE(defaults.setInteger("before", 1));
    std::mutex mutex;
    std::condition_variable told;
    int frees = 0;
    defaults.setWritableHandler([&] {
        const std::lock_guard guard(mutex);
        ++frees;
        told.notify_all();
    });
    const int holder = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    for (const bool writeAtOnce : {true, false}) {
        SCOPED_TRACE(writeAtOnce ? "a write as the holder lets go" : "no write");
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        EXPECT_FALSE(defaults.setInteger("held", 1));
        EXPECT_FALSE(defaults.setInteger("held", 2));
        {
            const std::lock_guard guard(mutex);
            frees = 0;
        }
        ASSERT_EQ(::flock(holder, LOCK_UN), 0);
        if (writeAtOnce) {
            // The wait given up on has the lock for an instant as the holder lets go; a write then
            // gets it all the same.
            EXPECT_TRUE(defaults.setInteger("after", 1)) << defaults.lastWriteFailure();
        } else {
            // Nobody writes: the store says at once that a write would succeed now.
            std::unique_lock guard(mutex);
            EXPECT_TRUE(told.wait_for(guard, std::chrono::seconds(1), [&] { return frees > 0; }));
            guard.unlock();
            EXPECT_TRUE(defaults.setInteger("after", 2)) << defaults.lastWriteFailure();
        }
    }
    // Nobody keeps the lock: another process takes it at once.
    EXPECT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    ::close(holder);
    EXPECT_EQ(defaults.persistentDomain(),
              (DefaultsDictionary{{"before", DefaultsValue(1)}, {"after", DefaultsValue(2)}}));
}

TEST_F(StandardDefaultsTest, AWriteWaitingForTheLockKeepsNoReadWaitingAndAWriteAtOnceNeverWaits) {
    StandardDefaults defaults(file_);
    ASSERT_TRUE(defaults.setInteger("before", 1));
    defaults.registerDefaults({{"registered", DefaultsValue(2)}});
    const int holder = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Refused at once while the holder holds it; the next write that may wait still waits for it.
    EXPECT_FALSE(defaults.setObjectAtOnce("atOnce", DefaultsValue(1)));
    EXPECT_EQ(defaults.lastWriteFailure(), "another process holds " + file_.string() + ".lock");
    std::thread resumed([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(holder, LOCK_UN);
    });
    EXPECT_TRUE(defaults.setInteger("waited", 1)) << defaults.lastWriteFailure();
    resumed.join();

    // A write waits for a stalled holder on another thread: reads answer meanwhile, and a write
    // that may not wait is refused, both before that wait runs out.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::atomic<bool> waitOver{false};
    std::thread waiting([&] {
        EXPECT_FALSE(defaults.setInteger("stalled", 1));
        waitOver = true;
    });
    using Clock = std::chrono::steady_clock;
    for (const Clock::time_point begun = Clock::now();
         defaults.lastWriteFailure().find("is under way") == std::string::npos &&
         Clock::now() - begun < std::chrono::seconds(10);)
        EXPECT_FALSE(defaults.setObjectAtOnce("atOnce", DefaultsValue(2)));
    EXPECT_EQ(defaults.lastWriteFailure(), "another write of " + file_.string() + " is under way");
    EXPECT_EQ(defaults.integerValue("before"), 1);
    EXPECT_EQ(defaults.integerValue("registered"), 2);
    EXPECT_EQ(defaults.persistentDomain().size(), 2u);
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 3u);
    EXPECT_FALSE(waitOver) << "a read or a write at once waited for the write waiting for the lock";
    waiting.join();
    EXPECT_THAT(defaults.lastWriteFailure(), ::testing::HasSubstr("has written nothing for 2 s"));
    ::close(holder);
    EXPECT_TRUE(defaults.setObjectAtOnce("atOnce", DefaultsValue(3))) << defaults.lastWriteFailure();
    EXPECT_EQ(defaults.persistentDomain(),
              (DefaultsDictionary{
                  {"before", DefaultsValue(1)}, {"waited", DefaultsValue(1)}, {"atOnce", DefaultsValue(3)}}));
}

TEST_F(StandardDefaultsTest, AWaitLastsWhileTheHolderMakesProgressAndResumesWhenAStoppedOneDoes) {
    StandardDefaults defaults(file_);
    ASSERT_TRUE(defaults.setInteger("before", 1));
    const int holder = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // What a holder that writes changes: the count noted in the lock file.
    int count = 0;
    const auto progress = [&] {
        const std::string text = std::to_string(++count) + "\n";
        EXPECT_EQ(::pwrite(holder, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    };
    using Clock = std::chrono::steady_clock;
    const auto held = StandardDefaults::lockPatience + std::chrono::milliseconds(1500);
    std::thread busyHolder([&] {
        for (const auto begun = Clock::now(); Clock::now() - begun < held;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            progress();
        }
        ::flock(holder, LOCK_UN);
    });
    auto begun = Clock::now();
    EXPECT_TRUE(defaults.setInteger("waited", 1)) << defaults.lastWriteFailure();
    EXPECT_GE(Clock::now() - begun, held);
    busyHolder.join();

    // A holder that writes nothing runs the wait out; later writes only try, until it shows
    // progress again: then they wait for it.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_FALSE(defaults.setInteger("stalled", 1));
    EXPECT_THAT(defaults.lastWriteFailure(), ::testing::HasSubstr("has written nothing for 2 s"));
    begun = Clock::now();
    EXPECT_FALSE(defaults.setInteger("stalled", 2));
    EXPECT_LT(Clock::now() - begun, notAWait);
    progress();
    std::thread resumed([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(holder, LOCK_UN);
    });
    EXPECT_TRUE(defaults.setInteger("resumed", 1)) << defaults.lastWriteFailure();
    resumed.join();
    ::close(holder);
    EXPECT_EQ(defaults.persistentDomain(), (DefaultsDictionary{{"before", DefaultsValue(1)},
                                                               {"waited", DefaultsValue(1)},
                                                               {"resumed", DefaultsValue(1)}}));
}

TEST_F(StandardDefaultsTest, RefusedWritesLeaveTheFileAsItWas) {
    StandardDefaults defaults(file_);
    ASSERT_TRUE(defaults.setInteger("kept", 1));
    const std::string before = contents(file_);
    EXPECT_FALSE(defaults.setDouble("nan", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(defaults.setDouble("infinite", -std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(defaults.setObject("text", DefaultsValue(std::string("\xC3"))));
    EXPECT_EQ(contents(file_), before);
    EXPECT_EQ(defaults.object("nan"), std::nullopt);

    // A folder that cannot be made: the path runs through a plain file (holds for root too).
    put(folder_ / "plain", "x");
    StandardDefaults blocked(folder_ / "plain" / "sub" / "defaults.json");
    EXPECT_FALSE(blocked.setInteger("k", 1));
    EXPECT_EQ(blocked.object("k"), std::nullopt);
    // Each failure names the call's errno.
    EXPECT_THAT(blocked.lastWriteFailure(), ::testing::HasSubstr("ENOTDIR (Not a directory)"));
    fs::create_directories(folder_ / "locked" / "defaults.json.lock");
    StandardDefaults lockIsAFolder(folder_ / "locked" / "defaults.json");
    EXPECT_FALSE(lockIsAFolder.setInteger("k", 1));
    EXPECT_THAT(lockIsAFolder.lastWriteFailure(), ::testing::HasSubstr("EISDIR (Is a directory)"));
    EXPECT_FALSE(StandardDefaults(fs::path()).setInteger("k", 1));
}

// Runs `body` on a thread of its own and says whether it ended within 30 s without help. Past that,
// each of `fifos` is opened from this side and closed again, now and then until `body` ends: an
// open of one that waits for its other end goes on then (and its reads find the end of the file),
// so that a store that waits fails the test instead of hanging it.
bool endsUnaided(const std::vector<fs::path>& fifos, const std::function<void()>& body) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread running([&] {
        body();
        const std::lock_guard guard(mutex);
        done = true;
        ended.notify_all();
    });
    std::unique_lock guard(mutex);
    const bool unaided = ended.wait_for(guard, std::chrono::seconds(30), [&] { return done; });
    while (!ended.wait_for(guard, std::chrono::milliseconds(50), [&] { return done; })) {
        for (const fs::path& fifo : fifos) {
            const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (other >= 0) ::close(other);
        }
    }
    guard.unlock();
    running.join();
    return unaided;
}

// A FIFO, a socket or a device where the store expects its files: none is waited for (a FIFO's
// plain open would wait for a writer), read as settings or written over; the file itself is set
// aside at launch as an unreadable file, and the store works again after that.
TEST_F(StandardDefaultsTest, NothingButARegularFileIsOpenedAndNoneIsWaitedFor) {
    const auto makeFifo = [](const fs::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; };
    const auto makeSocket = [](const fs::path& path) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const bool bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        return bound;
    };
    // A device that never ends: read as a file, it would be 1 MiB of zeros, too large, set aside.
    const auto linkToADevice = [](const fs::path& path) { return ::symlink("/dev/zero", path.c_str()) == 0; };
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;
        mode_t kind;
        int error;
        const char* said;
    };
    const std::vector<Case> cases{
        {"a FIFO", makeFifo, S_IFIFO, EINVAL, "EINVAL (Invalid argument)"},
        {"a socket", makeSocket, S_IFSOCK, ENXIO, "ENXIO (No such device or address)"},
        {"a link to a device", linkToADevice, S_IFLNK, EINVAL, "EINVAL (Invalid argument)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder_ / c.name / "defaults.json";
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(c.make(file));
        StandardDefaults defaults(file);
        std::optional<DefaultsRecovery> recovery;
        const bool unaided = endsUnaided({file}, [&] {
            EXPECT_EQ(defaults.object("key"), std::nullopt);
            EXPECT_TRUE(defaults.persistentDomain().empty());
            EXPECT_FALSE(defaults.setInteger("key", 1));
            EXPECT_THAT(defaults.lastWriteFailure(),
                        ::testing::HasSubstr("reading " + file.string() + ": " + c.said));
            bool deferred = false;
            recovery = defaults.setAsideDamagedFile(false, &deferred);
            EXPECT_FALSE(deferred);
        });
        ASSERT_TRUE(unaided) << "the store waited for the other end of a FIFO";
        ASSERT_TRUE(recovery.has_value());
        EXPECT_EQ(recovery->damage, DefaultsDamage::unreadable);
        EXPECT_EQ(recovery->errorNumber, c.error);
        EXPECT_EQ(recovery->copy, file.string() + ".unreadable");
        struct stat copy {};
        ASSERT_EQ(::lstat(recovery->copy.c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode & S_IFMT, c.kind) << "the copy is not what was there";
        EXPECT_EQ(defaultsFromDocument(contents(file)), DefaultsDictionary{});
        EXPECT_TRUE(defaults.setInteger("key", 1)) << defaults.lastWriteFailure();
        EXPECT_EQ(StandardDefaults(file).integerValue("key"), 1);
    }

    // The lock file, the turn file and the temporary file: a FIFO at the lock refuses writes, saying
    // so; one at the others is passed by.
    for (const char* suffix : {".lock", ".turn", ".tmp"}) {
        SCOPED_TRACE(suffix);
        const fs::path file = folder_ / suffix / "defaults.json";
        const fs::path fifo = file.string() + suffix;
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(makeFifo(fifo));
        StandardDefaults defaults(file);
        bool written = false;
        const bool unaided = endsUnaided({fifo}, [&] { written = defaults.setInteger("key", 1); });
        ASSERT_TRUE(unaided) << "the store waited for the other end of a FIFO";
        if (std::string_view(suffix) == ".lock") {
            EXPECT_FALSE(written);
            EXPECT_EQ(defaults.lastWriteFailure(),
                      "opening " + fifo.string() + ": EINVAL (Invalid argument)");
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_TRUE(written) << defaults.lastWriteFailure();
            EXPECT_EQ(StandardDefaults(file).integerValue("key"), 1);
        }
    }
}

// Kills and reaps a forked child when a failed assertion leaves the test early.
class ChildGuard {
public:
    explicit ChildGuard(pid_t child) : child_(child) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() {
        if (child_ <= 0) return;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    // Waits for the child; returns its wait status.
    int wait() {
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = 0;
        return status;
    }

private:
    pid_t child_;
};

// Forks; the child dies with the test process and runs `body`, then exits with status 0.
template <class Body>
pid_t forkChild(Body&& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        body();
        std::_Exit(0);
    }
    return child;
}

// Writes `count` keys "<prefix><i>" = i, each through its own write. A write given up on because
// the other writer held the lock without a visible change for the patience is tried again: beside a
// disk that another process fills, one write's fsync can take longer than that, and the key is then
// kept by its caller and written at the next chance, not lost. Any other refusal ends the writer.
void writeKeys(const fs::path& file, const std::string& prefix, int count) {
    StandardDefaults defaults(file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int index = 0; index < count; ++index) {
        while (!defaults.setInteger(prefix + std::to_string(index), index)) {
            const std::string failure = defaults.lastWriteFailure();
            if (!failure.starts_with(defaultsLockHeldCause) || std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "writing %s%d: %s\n", prefix.c_str(), index, failure.c_str());
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

TEST_F(StandardDefaultsTest, TwoProcessesWritingAtOnceLoseNoKey) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<std::unique_ptr<ChildGuard>> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = forkChild([&] {
            char go = 0;
            ::close(ready[1]);
            // Both start when the parent closes the pipe, so their writes overlap.
            if (::read(ready[0], &go, 1) < 0) std::_Exit(2);
            writeKeys(file_, "process" + std::to_string(child) + ".key", 100);
        });
        ASSERT_GE(pid, 0);
        children.push_back(std::make_unique<ChildGuard>(pid));
    }
    ::close(ready[0]);
    ::close(ready[1]);
    for (auto& child : children) {
        const int status = child->wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const DefaultsDictionary values = StandardDefaults(file_).persistentDomain();
    EXPECT_EQ(values.size(), 200u);
    for (int child = 0; child < 2; ++child) {
        for (int index = 0; index < 100; ++index) {
            const std::string key = "process" + std::to_string(child) + ".key" + std::to_string(index);
            EXPECT_EQ(values.count(key), 1u) << key;
        }
    }
}

TEST_F(StandardDefaultsTest, AWriterThatNeverPausesCannotKeepTheLockFromAnother) {
    // The first writer takes the lock again the moment it lets it go, for as long as the second
    // one writes; the second still has every write of its turn.
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_NONBLOCK), 0);
    ChildGuard hog(forkChild([&] {
        ::close(stop[1]);
        StandardDefaults defaults(file_);
        char byte = 0;
        // Beside a disk that another process fills, one write of the other writer can take longer
        // than the patience, which the hog's write then gives up on: it only writes again.
        for (std::int64_t index = 0; ::read(stop[0], &byte, 1) < 0 && errno == EAGAIN; ++index) {
            if (!defaults.setInteger("hog", index) &&
                !defaults.lastWriteFailure().starts_with(defaultsLockHeldCause))
                std::_Exit(3);
        }
    }));
    ::close(stop[0]);
    // Under way before the second writer starts.
    const auto begun = std::chrono::steady_clock::now();
    while (!StandardDefaults(file_).object("hog") &&
           std::chrono::steady_clock::now() - begun < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ChildGuard other(forkChild([&] { writeKeys(file_, "other.", 50); }));
    const int status = other.wait();
    ::close(stop[1]);
    const int hogStatus = hog.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(WIFEXITED(hogStatus) && WEXITSTATUS(hogStatus) == 0) << hogStatus;
    EXPECT_EQ(StandardDefaults(file_).persistentDomain().size(), 51u);
}

TEST_F(StandardDefaultsTest, TwoStoresOfOneProcessWritingAtOnceLoseNoKey) {
    std::thread first(writeKeys, file_, "first.", 50);
    std::thread second(writeKeys, file_, "second.", 50);
    first.join();
    second.join();
    EXPECT_EQ(StandardDefaults(file_).persistentDomain().size(), 100u);
}

// Whether `bytes` are a whole file as a writer of the test below leaves it: a document whose
// payload ends in the full payload text.
::testing::AssertionResult isWholeFile(const std::string& bytes, const std::string& payload) {
    const std::optional<DefaultsDictionary> values = defaultsFromDocument(bytes);
    if (!values)
        return ::testing::AssertionFailure() << "not a whole document (" << bytes.size() << " bytes)";
    const auto found = values->find("payload");
    if (found == values->end()) return ::testing::AssertionFailure() << "no payload";
    const auto* text = found->second.as<std::string>();
    if (!text || !text->ends_with(":" + payload)) return ::testing::AssertionFailure() << "a cut payload";
    return ::testing::AssertionSuccess();
}

TEST_F(StandardDefaultsTest, ReadersAndAKilledWriterSeeOnlyTheOldOrTheNewFile) {
    // Each write holds a large text, so reads and kills often land inside one.
    const std::string payload(256 * 1024, 'p');
    for (int round = 0; round < 6; ++round) {
        const pid_t pid = forkChild([&] {
            StandardDefaults defaults(file_);
            for (std::int64_t index = 0;; ++index) {
                EXPECT_TRUE(
                    defaults.setObject("payload", DefaultsValue(std::to_string(index) + ":" + payload)));
                EXPECT_TRUE(defaults.setInteger("round", round));
            }
        });
        ASSERT_GE(pid, 0);
        ChildGuard child(pid);
        // Read while the child writes: never a half-written file.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40 + 13 * round);
        int reads = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (!fs::exists(file_)) continue;
            const std::string bytes = contents(file_);
            if (bytes.empty() && !fs::exists(file_)) continue;
            ASSERT_TRUE(isWholeFile(bytes, payload)) << "round " << round << ", read " << reads;
            ++reads;
        }
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        child.wait();
        if (fs::exists(file_)) {
            EXPECT_TRUE(isWholeFile(contents(file_), payload)) << "round " << round;
        }
    }
    EXPECT_FALSE(fs::exists(file_.string() + ".unreadable"));
    // A later writer takes over the lock; no temporary file outlives the launch's check.
    StandardDefaults after(file_);
    EXPECT_EQ(after.setAsideDamagedFile(), std::nullopt);
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
    EXPECT_TRUE(after.setBool("after", true));
    EXPECT_EQ(after.object("after"), DefaultsValue(true));
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));

    // A writer killed in its very first write leaves a temporary file and no settings file.
    fs::remove(file_);
    put(file_.string() + ".tmp", "{\"payload\": \"cut");
    EXPECT_EQ(StandardDefaults(file_).setAsideDamagedFile(), std::nullopt);
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
}

TEST_F(StandardDefaultsTest, NoWriteMakesAFileLargerThanTheLimitAndALargerOneIsReadOnlyToIt) {
    StandardDefaults defaults(file_);
    ASSERT_TRUE(defaults.setInteger("kept", 1));
    EXPECT_FALSE(defaults.setObject("huge", DefaultsValue(std::string(defaultsMaximumFileBytes, 'h'))));
    EXPECT_EQ(defaults.persistentDomain(), (DefaultsDictionary{{"kept", DefaultsValue(1)}}));

    // Written by another program: only its first megabyte is read, as a file cut there.
    put(file_, "{\"a\": 1, \"b\": \"" + std::string(2 * defaultsMaximumFileBytes, 'b') + "\", \"c\": 3}");
    EXPECT_EQ(defaults.persistentDomain(), (DefaultsDictionary{{"a", DefaultsValue(1)}}));
    const std::optional<DefaultsRecovery> recovery = defaults.setAsideDamagedFile();
    ASSERT_TRUE(recovery.has_value());
    EXPECT_EQ(recovery->damage, DefaultsDamage::tooLarge);
    EXPECT_EQ(fs::file_size(file_.string() + ".unreadable"), 2 * defaultsMaximumFileBytes + 25);
    EXPECT_EQ(defaultsFromDocument(contents(file_)), (DefaultsDictionary{{"a", DefaultsValue(1)}}));
}

TEST(StandardDefaultsFile, FollowsTheXDGConfigurationHome) {
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(StandardDefaults::standardFile(), "/somewhere/config/com.ostrand.VarnelZuvuz/defaults.json");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // ignored, as the XDG rules say
    EXPECT_EQ(StandardDefaults::standardFile(),
              "/home/someone/.config/com.ostrand.VarnelZuvuz/defaults.json");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(StandardDefaults::standardFile(),
              "/home/someone/.config/com.ostrand.VarnelZuvuz/defaults.json");
}

TEST(ArgumentDomain, TakesNameValuePairsAsText) {
    struct Row {
        std::vector<const char*> arguments;
        DefaultsDictionary expected;
    };
    const Row rows[] = {
        {{"VarnelZuvuz"}, {}},
        {{"VarnelZuvuz", "-modules", "cpu,memory", "-headless", "YES"},
         {{"modules", DefaultsValue("cpu,memory")}, {"headless", DefaultsValue("YES")}}},
        // The value after an option is taken whatever it looks like, also a negative number.
        {{"VarnelZuvuz", "-samplingInterval", "-5"}, {{"samplingInterval", DefaultsValue("-5")}}},
        {{"VarnelZuvuz", "-a", "-b", "c"}, {{"a", DefaultsValue("-b")}}},
        // Property-list-looking values stay text; blanks stay as given.
        {{"VarnelZuvuz", "-modules", "(cpu)", "-x", " 5 "},
         {{"modules", DefaultsValue("(cpu)")}, {"x", DefaultsValue(" 5 ")}}},
        // Stray words, a lone "-" and a last option without a value are skipped.
        {{"VarnelZuvuz", "stray", "-", "-a", "1", "-last"}, {{"a", DefaultsValue("1")}}},
        // The first of two values counts.
        {{"VarnelZuvuz", "-a", "1", "-a", "2"}, {{"a", DefaultsValue("1")}}},
        {{"VarnelZuvuz", "--double", "x", "-empty", ""},
         {{"-double", DefaultsValue("x")}, {"empty", DefaultsValue("")}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(argumentDomain(row.arguments), row.expected) << row.arguments.size() << " arguments";
    }
    EXPECT_EQ(argumentDomain({}), DefaultsDictionary{});
}

}  // namespace standard_defaults_tests
}  // namespace varnel
