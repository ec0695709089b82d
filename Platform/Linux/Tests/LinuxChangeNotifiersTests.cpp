#include "Platform/Linux/LinuxChangeNotifiers.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(LinuxChangeNotifiersTests, EveryFlagIsRaisedBeforeTheFirstReadAndIsItsOwn) {
    SystemChangesQueue queue;
    LinuxChangeNotifiers notifiers(queue);
    const auto disks = notifiers.disks();
    const auto battery = notifiers.battery();
    const auto network = notifiers.network();
    EXPECT_NE(disks, battery);
    EXPECT_NE(disks, network);
    EXPECT_NE(battery, network);
    // Each owner's first read does its full work; its second, with nothing reported, does not.
    // The first reads happen in an order that shows that taking one flag leaves the others.
    EXPECT_TRUE(network->take());
    EXPECT_TRUE(disks->take());
    EXPECT_TRUE(battery->take());
    EXPECT_FALSE(network->take());
    EXPECT_FALSE(battery->take());
}

}  // namespace
}  // namespace varnel
