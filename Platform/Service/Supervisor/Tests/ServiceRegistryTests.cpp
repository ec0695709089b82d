#include "Platform/Service/Supervisor/ServiceRegistry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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
