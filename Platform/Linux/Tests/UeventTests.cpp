/*
 * Tests parseUevent against kernel uevent datagrams captured in fixture files and against
 * hand-made byte strings, including edge cases. Also checks that raiseFlagsForUevent raises only
 * the flags whose subsystem matches the event's.
 */
#include "Platform/Linux/Uevent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/Support/FixtureBytes.h"
#include "Platform/Linux/UeventNotifier.h"

namespace varnel {
namespace uevent_tests {

using namespace std::string_view_literals;

// Views the bytes as chars without copying; the span is valid only while the vector lives.
std::span<const char> chars(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(UeventTests, ReadsCapturedDatagrams) {
    struct Case {
        const char* fixture;
        Uevent expected;
    };
    // The queues case shows that the subsystem comes from the SUBSYSTEM field, not from the path,
    // which lies under net.
    const Case cases[] = {
        {"uevent/block-change.bin", {"change", "/devices/virtual/block/loop0", "block"}},
        {"uevent/block-add.bin", {"add", "/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "block"}},
        {"uevent/net-add.bin", {"add", "/devices/virtual/net/v1", "net"}},
        {"uevent/queues-add.bin", {"add", "/devices/virtual/net/v1/queues/rx-0", "queues"}},
        {"uevent/power_supply-change.bin",
         {"change", "/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0", "power_supply"}},
    };
    for (const auto& c : cases) {
        const auto bytes = test::fixtureBytes(c.fixture);
        EXPECT_EQ(parseUevent(chars(bytes)), c.expected) << c.fixture;
    }
}

TEST(UeventTests, RejectsWhatIsNotAKernelUeventAndReadsEdgesSafely) {
    struct Case {
        std::string_view bytes;
        std::optional<Uevent> expected;
    };
    // Rejected in order: no data, no ending zero, empty action, empty device path, no "@" in the
    // header, and a libudev header, which has no "@". The accepted cases show a missing subsystem
    // giving empty, an empty field being skipped, and only an exact "SUBSYSTEM=" prefix counting.
    const Case cases[] = {
        {""sv, std::nullopt},
        {"add@/devices/x"sv, std::nullopt},  // header without its zero byte
        {"@/devices/x\0SUBSYSTEM=block\0"sv, std::nullopt},
        {"add@\0SUBSYSTEM=block\0"sv, std::nullopt},
        {"ACTION=add\0SUBSYSTEM=block\0"sv, std::nullopt},
        // The udev daemon's own messages start with this magic and a binary header.
        {"libudev\0\xfe\xed\xca\xfe\x28\0\0\0SUBSYSTEM=block\0"sv, std::nullopt},
        {"add@/devices/x\0"sv, Uevent{"add", "/devices/x", ""}},
        {"add@/devices/x\0SUBSYSTEM=block"sv, Uevent{"add", "/devices/x", "block"}},  // last field unended
        {"add@/devices/x\0SUBSYSTEM=\0"sv, Uevent{"add", "/devices/x", ""}},
        {"add@/devices/x\0\0XSUBSYSTEM=net\0SUBSYSTEM=block\0"sv, Uevent{"add", "/devices/x", "block"}},
    };
    for (const auto& c : cases) {
        // A copy of exactly the bytes, so that AddressSanitizer sees any read past them.
        const std::vector<char> copy(c.bytes.begin(), c.bytes.end());
        // The pointer difference gives the case's index for the failure message.
        EXPECT_EQ(parseUevent(copy), c.expected) << "case " << (&c - cases);
    }
}

TEST(UeventTests, RaisesOnlyTheFlagsOfTheEventsSubsystem) {
    const auto disks = std::make_shared<ChangeFlag>();
    const auto battery = std::make_shared<ChangeFlag>();
    const std::vector<SubsystemFlag> watched{{"block", disks}, {"power_supply", battery}};
    struct Case {
        const char* fixture;
        bool disks;
        bool battery;
    };
    const Case cases[] = {
        {"uevent/block-change.bin", true, false},        {"uevent/block-add.bin", true, false},
        {"uevent/power_supply-change.bin", false, true}, {"uevent/net-add.bin", false, false},
        {"uevent/queues-add.bin", false, false},
    };
    for (const auto& c : cases) {
        // take is called first to drop any raise left over from the previous case.
        disks->take();
        battery->take();
        // The temporary vector lives until the end of this full expression, so the span stays
        // valid for the whole call.
        raiseFlagsForUevent(chars(test::fixtureBytes(c.fixture)), watched);
        EXPECT_EQ(disks->take(), c.disks) << c.fixture;
        EXPECT_EQ(battery->take(), c.battery) << c.fixture;
    }
    // An empty datagram must raise neither flag.
    raiseFlagsForUevent(std::span<const char>{}, watched);
    EXPECT_FALSE(disks->isRaised());
    EXPECT_FALSE(battery->isRaised());
}

}  // namespace uevent_tests
}  // namespace varnel
