#include "Platform/Service/Supervisor/ServiceRegistry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace service_registry_tests {

using States = std::map<std::string, RegistrationState>;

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
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(registry.path() + ".new"));
    std::ifstream file(registry.path());
    const auto document = nlohmann::json::parse(file);
    EXPECT_EQ(document, nlohmann::json({{"a", "enabled"}}));
    // Its folder and its lock are nobody's but root's.
    ASSERT_EQ(stat((folder.path() / "state").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(registry.lockPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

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
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    ASSERT_FALSE(busy);
    EXPECT_TRUE(busy.error().busy);
    EXPECT_EQ(busy.error().reason, registry.lockPath() + " is locked by another root process");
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

TEST(ServiceRegistryTests, AFileThatCannotBeUsedIsAnErrorAndIsReplacedOnTheNextChange) {
    testing::TemporaryFolder folder;
    const auto path = (folder.path() / "services.json").string();
    const ServiceRegistry registry(path);
    const struct {
        const char* name;
        const char* text;
        mode_t mode;
    } cases[] = {
        {"not JSON", "{\"a\": ", 0644}, {"not an object", "[]", 0644}, {"writable by others", "{}", 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path) << c.text;
        chmod(path.c_str(), c.mode);
        EXPECT_FALSE(registry.read().has_value());
        ASSERT_TRUE(registry.set("a", RegistrationState::requested));
        EXPECT_EQ(registry.read(), (States{{"a", RegistrationState::requested}}));
    }
    // Entries of no known state are left out; the others stay.
    std::ofstream(path) << R"({"a": "enabled", "b": "maybe", "c": 1, "d": "notRegistered"})";
    chmod(path.c_str(), 0644);
    EXPECT_EQ(registry.read(), (States{{"a", RegistrationState::enabled}}));
}

}  // namespace service_registry_tests
}  // namespace varnel
