// The weather widgets' tests see the machine's clock in Madrid's zone, whatever the machine's own:
// the times the footer tells read the same everywhere. Set before the first test asks for the zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class MachineZone final : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("TZ", "Europe/Madrid", 1);
        tzset();
    }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new MachineZone);

}  // namespace
