/*
 * Tests ServiceRegistry, a JSON object on disk that maps service names to RegistrationState texts.
 * Each change takes an exclusive flock on a separate lock file without waiting. A held lock
 * refuses the change as busy. A lock or folder that others could touch refuses it as not busy. A
 * file that cannot be read is never rewritten: its bytes are copied once, under the lock, beside
 * it, and the refusal tells root what the readable part still showed. change applies a condition
 * to the recorded state and reports what it found and the inode it wrote.
 */
#include "Platform/Service/Supervisor/ServiceRegistry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace service_registry_tests {

using States = std::map<std::string, RegistrationState>;

// toString and registrationStateFromString are exact inverses over the four states. "Enabled"
// shows that matching is case-sensitive.
TEST(ServiceRegistryTests, StateTextsRoundTripExactly) {
    for (const auto state : {RegistrationState::notRegistered, RegistrationState::requested,
                             RegistrationState::enabled, RegistrationState::denied})
        EXPECT_EQ(registrationStateFromString(toString(state)), state);
    EXPECT_EQ(registrationStateFromString("Enabled"), std::nullopt);
    EXPECT_EQ(registrationStateFromString(""), std::nullopt);
}

TEST(ServiceRegistryTests, RecordsChangesAndForgets) {
    testing::TemporaryFolder folder;
    // Its folder is made on the first change.
    const ServiceRegistry registry((folder.path() / "state" / "services.json").string());
    // A missing file reads as an empty map, not as an error.
    EXPECT_EQ(registry.read(), States{}) << "no file yet";
    ASSERT_TRUE(registry.set("a", RegistrationState::requested));
    ASSERT_TRUE(registry.set("b", RegistrationState::denied));
    ASSERT_TRUE(registry.set("a", RegistrationState::enabled));
    EXPECT_EQ(registry.read(), (States{{"a", RegistrationState::enabled}, {"b", RegistrationState::denied}}));
    ASSERT_TRUE(registry.set("b", RegistrationState::notRegistered));
    EXPECT_EQ(registry.read(), (States{{"a", RegistrationState::enabled}}));
    // Written whole, root's alone, and read by an independent reader the same.
    struct stat status {};
    ASSERT_EQ(stat(registry.path().c_str(), &status), 0);
    // The file is 0644 and no ".new" file is left behind. The JSON is parsed independently of
    // read.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(registry.path() + ".new"));
    std::ifstream file(registry.path());
    const auto document = nlohmann::json::parse(file);
    EXPECT_EQ(document, nlohmann::json({{"a", "enabled"}}));
    // Its folder and its lock are nobody's but root's.
    ASSERT_EQ(stat((folder.path() / "state").c_str(), &status), 0);
    // The folder is 0700. The lock must be a regular file, owned by uid 0, with mode 0600, so the
    // test expects to run as root.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(registry.lockPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// flock locks belong to open file descriptions, so a second open of the lock conflicts even from
// this same process.
TEST(ServiceRegistryTests, AChangeNeverWaitsForTheLock) {
    testing::TemporaryFolder folder;
    const ServiceRegistry registry((folder.path() / "services.json").string());
    ASSERT_TRUE(registry.set("a", RegistrationState::requested));
    // Held by another root process (another open file description of the same lock).
    const int holder = open(registry.lockPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    const auto busy = registry.set("a", RegistrationState::enabled);
    // Finishing in under 500 ms shows that set does not wait for the lock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    ASSERT_FALSE(busy);
    EXPECT_TRUE(busy.error().busy);
    EXPECT_EQ(busy.error().reason, registry.lockPath() + " is locked by another root process");
    // The map is unchanged, so nothing was written while the lock was held.
    EXPECT_EQ(registry.read(), (States{{"a", RegistrationState::requested}})) << "changed without the lock";
    close(holder);
    EXPECT_TRUE(registry.set("a", RegistrationState::enabled));

    // A lock that is not root's alone is no lock: the change is refused, not tried again.
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"a lock file others may read", [&] { chmod(registry.lockPath().c_str(), 0644); }},
        {"a link in the lock's place",
         [&] {
             unlink(registry.lockPath().c_str());
             symlink(registry.path().c_str(), registry.lockPath().c_str());
         }},
        {"a folder others may write in", [&] { chmod(folder.path().c_str(), 0777); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const auto refused = registry.set("a", RegistrationState::denied);
        ASSERT_FALSE(refused);
        EXPECT_FALSE(refused.error().busy);
        chmod(folder.path().c_str(), 0755);
        unlink(registry.lockPath().c_str());
        EXPECT_EQ(registry.read(), (States{{"a", RegistrationState::enabled}}));
    }
}

// Reads the whole file as bytes, so a comparison also covers an empty or cut-off file.
std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// For "cut", find("com.d") + 10 ends one character into com.d's value. com.a, com.b and com.c can
// still be read, and com.d is counted as the one entry that cannot. For "writable by others", the
// text is whole but mode 0666 makes it untrusted, so the advice repeats nothing from it.
TEST(ServiceRegistryTests, AFileThatCannotBeReadIsNeverRewrittenAndItsBytesAreKept) {
    const std::string whole =
        R"({"com.a": "enabled", "com.b": "denied", "com.c": "requested", "com.d": "enabled"})"
        "\n";
    const struct {
        const char* name;
        std::string text;
        mode_t mode;
        // What the refusal tells root to give again.
        const char* answers;
    } cases[] = {
        {"cut", whole.substr(0, whole.find("com.d") + 10), 0644,
         "; as far as its text can be read they were: approve com.a; deny com.b (com.c waited for an "
         "answer); "
         "1 entry of it cannot be read (cut off or damaged)"},
        {"empty", "", 0644, "; none of them can be read from it"},
        {"not an object", R"(["com.a", "enabled"])", 0644, "; none of them can be read from it"},
        {"writable by others", whole, 0666,
         "; its text is not trusted (others could write it), so none is repeated here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        const auto path = (folder.path() / "services.json").string();
        const ServiceRegistry registry(path);
        std::ofstream(path, std::ios::binary) << c.text;
        chmod(path.c_str(), c.mode);
        EXPECT_FALSE(registry.read().has_value());

        // Every change is refused as it is, the first keeping a copy of the bytes, the next
        // finding it kept.
        const std::function<std::expected<void, RegistryFailure>()> changes[] = {
            [&] { return registry.set("com.a", RegistrationState::denied); },
            [&] { return registry.set("com.e", RegistrationState::notRegistered); },
            [&]() -> std::expected<void, RegistryFailure> {
                auto made = registry.change("com.e", RegistrationState::requested,
                                            [](RegistrationState) { return true; });
                // Turns change's result into the same void expected that set returns, so one loop
                // checks all three.
                if (!made) return std::unexpected(made.error());
                return {};
            }};
        for (const auto& change : changes) {
            const auto refused = change();
            ASSERT_FALSE(refused);
            EXPECT_TRUE(refused.error().damaged);
            EXPECT_FALSE(refused.error().busy);
            const auto read = registry.read();
            ASSERT_FALSE(read);
            // The refusal's reason is read's error followed by advice that ends with what the
            // readable text showed.
            EXPECT_EQ(refused.error().reason,
                      "the registry cannot be read: " + read.error() +
                          "; no answer is changed until it is replaced. Its bytes are kept in " + path +
                          ".unreadable. To start again, remove " + path + " and give root's answers again" +
                          c.answers);
            // After every refusal the file keeps its bytes, and the copy matches them.
            EXPECT_EQ(contents(path), c.text) << "rewritten";
            EXPECT_EQ(contents(path + ".unreadable"), c.text);
        }
        struct stat copy {};
        ASSERT_EQ(stat((path + ".unreadable").c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, 0600u);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
            ++files;
        // Only one copy exists after three refusals, so a copy holding the same bytes is reused,
        // not made again.
        EXPECT_EQ(files, 3u) << "the registry, its copy and its lock";

        // Damaged otherwise later: a copy of its own beside the first.
        std::ofstream(path, std::ios::binary) << "{";
        ASSERT_TRUE(registry.damage());
        ++files;
        std::size_t now = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
            ++now;
        EXPECT_EQ(now, files);
        EXPECT_EQ(contents(path + ".unreadable"), c.text) << "the first copy is kept";
        EXPECT_EQ(contents(registry.damage()->copy), "{");

        // Once root removed it, changes are made again.
        ASSERT_EQ(unlink(path.c_str()), 0);
        EXPECT_TRUE(registry.set("com.a", RegistrationState::enabled));
        EXPECT_EQ(registry.read(), (States{{"com.a", RegistrationState::enabled}}));
        EXPECT_FALSE(registry.damage());
    }
    // Entries of no known state are left out; the others stay.
    testing::TemporaryFolder folder;
    const auto path = (folder.path() / "services.json").string();
    // Entries whose value is not a known state text are dropped. So are non-string values and
    // "notRegistered" entries.
    std::ofstream(path) << R"({"a": "enabled", "b": "maybe", "c": 1, "d": "notRegistered"})";
    chmod(path.c_str(), 0644);
    EXPECT_EQ(ServiceRegistry(path).read(), (States{{"a", RegistrationState::enabled}}));
}

// Counts every name starting with the copy's name, so copies with an added suffix are counted too.
std::size_t copiesIn(const std::filesystem::path& folder) {
    std::size_t copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        copies += entry.path().filename().string().starts_with("services.json.unreadable") ? 1 : 0;
    return copies;
}

TEST(ServiceRegistryTests, TheBytesOfADamagedFileAreCopiedOnlyUnderTheLock) {
    testing::TemporaryFolder folder;
    const auto path = (folder.path() / "services.json").string();
    const ServiceRegistry registry(path);
    ASSERT_TRUE(registry.set("com.a", RegistrationState::enabled));
    // Cuts the file inside a value, so it no longer parses.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << R"({"com.a": "ena)";
    // Held by another root process, which may be copying them.
    const int holder = open(registry.lockPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // With the lock held, damage() does not wait. It reports lockBusy with no copy, and the advice
    // says the bytes are not copied yet.
    auto damage = registry.damage();
    ASSERT_TRUE(damage);
    EXPECT_TRUE(damage->lockBusy);
    EXPECT_EQ(damage->copy, "");
    EXPECT_EQ(copiesIn(folder.path()), 0u);
    EXPECT_NE(damage->advice(path).find(". Its bytes are not copied yet: " + registry.lockPath() +
                                        " is locked by another root process. To start again, remove "),
              std::string::npos)
        << damage->advice(path);

    // Once it is let go the copy is made; held again, the copy that holds the same bytes is named.
    ASSERT_EQ(flock(holder, LOCK_UN), 0);
    damage = registry.damage();
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->copy, path + ".unreadable");
    EXPECT_FALSE(damage->lockBusy);
    // An existing copy with the same bytes is named without taking the lock, so lockBusy stays
    // false.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    damage = registry.damage();
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->copy, path + ".unreadable");
    EXPECT_FALSE(damage->lockBusy);

    // Other bytes: none holds them, so none is named until the lock is let go.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "{";
    damage = registry.damage();
    ASSERT_TRUE(damage);
    EXPECT_TRUE(damage->lockBusy);
    EXPECT_EQ(damage->copy, "");
    EXPECT_EQ(copiesIn(folder.path()), 1u);
    close(holder);

    // A lock that is not root's alone is no lock: nothing is copied beside it.
    chmod(registry.lockPath().c_str(), 0644);
    damage = registry.damage();
    ASSERT_TRUE(damage);
    EXPECT_FALSE(damage->lockBusy);
    EXPECT_EQ(damage->copy, "");
    EXPECT_NE(damage->advice(path).find(". Its bytes could not be copied. To start again"),
              std::string::npos);
    EXPECT_EQ(copiesIn(folder.path()), 1u);
}

// change passes the recorded state to the condition. whenMissing allows a write only when the
// service is recorded as notRegistered.
TEST(ServiceRegistryTests, AChangeWritesOnlyWhatItsConditionAllows) {
    testing::TemporaryFolder folder;
    const ServiceRegistry registry((folder.path() / "services.json").string());
    ASSERT_TRUE(registry.set("a", RegistrationState::enabled));
    struct stat before {};
    ASSERT_EQ(stat(registry.path().c_str(), &before), 0);
    const auto whenMissing = [](RegistrationState recorded) {
        return recorded == RegistrationState::notRegistered;
    };
    // Root allowed it meanwhile: a request for it writes nothing.
    const auto kept = registry.change("a", RegistrationState::requested, whenMissing);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->recorded, RegistrationState::enabled);
    EXPECT_FALSE(kept->written);
    struct stat after {};
    ASSERT_EQ(stat(registry.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // An absent key is recorded as notRegistered, so the write goes ahead. written equals the
    // file's new inode, which shows the file was replaced.
    const auto made = registry.change("b", RegistrationState::requested, whenMissing);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->recorded, RegistrationState::notRegistered);
    ASSERT_EQ(stat(registry.path().c_str(), &after), 0);
    EXPECT_EQ(made->written, after.st_ino);
    EXPECT_EQ(registry.read(),
              (States{{"a", RegistrationState::enabled}, {"b", RegistrationState::requested}}));
}

}  // namespace service_registry_tests
}  // namespace varnel
