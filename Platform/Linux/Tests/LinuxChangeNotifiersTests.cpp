#include "Platform/Linux/LinuxChangeNotifiers.h"

#include <gtest/gtest.h>

#include "Platform/Linux/LinuxReaders.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_change_notifiers_tests {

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

TEST(LinuxChangeNotifiersTests, EachReaderTakesTheFlagOfItsOwnNotifier) {
    SystemChangesQueue queue;
    LinuxChangeNotifiers notifiers(queue);
    const test::FixtureTree empty;
    const LinuxReaders readers = makeLinuxReaders(empty.root(), &notifiers);
    EXPECT_EQ(readers.diskChanges, notifiers.disks());
    EXPECT_EQ(readers.batteryChanges, notifiers.battery());
    EXPECT_EQ(readers.networkChanges, notifiers.network());
}

}  // namespace linux_change_notifiers_tests
}  // namespace varnel
