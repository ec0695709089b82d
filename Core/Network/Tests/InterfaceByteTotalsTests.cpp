/*
 * Tests the two steps that turn network samples into transfer rates. interfaceByteTotals is
 * expected to reduce a sample to byte counters keyed by interface id, keeping only the wifi,
 * ethernet and cellular kinds. totalTransferRates then compares two such maps over an elapsed time
 * to give one summed receive and send rate. The cases pin down which inputs yield no rate at all.
 */
#include "Core/Network/InterfaceByteTotals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace varnel {
namespace interface_byte_totals_tests {

// Builds a sample with only the fields the totals read, so each case states just id, kind and the
// two counters.
sampling::NetworkInterfaceSample interface(std::string id, sampling::NetworkInterfaceKind kind,
                                           std::uint64_t in, std::uint64_t out) {
    sampling::NetworkInterfaceSample sample;
    sample.id = std::move(id);
    sample.kind = kind;
    sample.totalIn = in;
    sample.totalOut = out;
    return sample;
}

TEST(InterfaceByteTotalsTests, OnlyCountedKindsAreTotalledAndALaterDuplicateWins) {
    sampling::NetworkSample sample;
    sample.interfaces = {
        interface("wlan0", sampling::NetworkInterfaceKind::wifi, 1, 2),
        interface("eth0", sampling::NetworkInterfaceKind::ethernet, 3, 4),
        interface("wwan0", sampling::NetworkInterfaceKind::cellular, 5, 6),
        interface("tun0", sampling::NetworkInterfaceKind::tunnel, 7, 8),
        interface("br0", sampling::NetworkInterfaceKind::bridge, 9, 10),
        interface("ifb0", sampling::NetworkInterfaceKind::other, 11, 12),
        interface("eth0", sampling::NetworkInterfaceKind::ethernet, 13, 14),
    };
    // The tunnel, bridge and other entries are absent, and eth0 carries the second entry's 13/14,
    // so a repeated id overwrites rather than adds.
    const InterfaceByteTotals expected{{"wlan0", {1, 2}}, {"eth0", {13, 14}}, {"wwan0", {5, 6}}};
    EXPECT_EQ(interfaceByteTotals(sample), expected);
    EXPECT_TRUE(interfaceByteTotals(sampling::NetworkSample{}).empty());
}

TEST(InterfaceByteTotalsTests, TotalTransferRates) {
    // Eleven below the largest counter, so two of them summed (about 2^65) would overflow a 64-bit
    // integer and only fit once converted to double.
    constexpr std::uint64_t big = std::numeric_limits<std::uint64_t>::max() - 10;
    struct Case {
        const char* name;
        InterfaceByteTotals previous;
        InterfaceByteTotals current;
        double seconds;
        std::optional<sampling::TransferRates> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // First case: eth0 gains 200 in and 20 out, wlan0 gains 200 in and 10 out, so 400 and 30 over
    // 2 seconds give 200 and 15. Second case: only eth0 is shared, and its gain of 50 and 10 over
    // 0.5 seconds gives 100 and 20.
    const Case cases[] = {
        {"sums over common interfaces",
         {{"eth0", {100, 10}}, {"wlan0", {0, 0}}},
         {{"eth0", {300, 30}}, {"wlan0", {200, 10}}},
         2,
         sampling::TransferRates{200, 15}},
        {"interfaces on one side only are ignored",
         {{"eth0", {100, 10}}, {"gone", {5, 5}}},
         {{"eth0", {150, 20}}, {"new", {1000, 1000}}},
         0.5,
         sampling::TransferRates{100, 20}},
        {"no interface in common", {{"eth0", {1, 1}}}, {{"wlan0", {2, 2}}}, 1, std::nullopt},
        {"both empty", {}, {}, 1, std::nullopt},
        {"received went backwards spoils all",
         {{"eth0", {100, 10}}, {"wlan0", {5, 5}}},
         {{"eth0", {300, 30}}, {"wlan0", {4, 6}}},
         1,
         std::nullopt},
        {"sent went backwards spoils all", {{"eth0", {100, 10}}}, {{"eth0", {100, 9}}}, 1, std::nullopt},
        {"zero seconds", {{"eth0", {0, 0}}}, {{"eth0", {1, 1}}}, 0, std::nullopt},
        {"negative seconds", {{"eth0", {0, 0}}}, {{"eth0", {1, 1}}}, -1, std::nullopt},
        {"NaN seconds", {{"eth0", {0, 0}}}, {{"eth0", {1, 1}}}, nan, std::nullopt},
        {"infinite seconds", {{"eth0", {0, 0}}}, {{"eth0", {1, 1}}}, inf, std::nullopt},
        {"huge differences do not wrap",
         {{"a", {0, 0}}, {"b", {0, 0}}},
         {{"a", {big, 0}}, {"b", {big, 0}}},
         1,
         sampling::TransferRates{2 * static_cast<double>(big), 0}},
        {"unchanged counters give zero rates",
         {{"eth0", {7, 7}}},
         {{"eth0", {7, 7}}},
         3,
         sampling::TransferRates{0, 0}},
    };
    for (const Case& c : cases) {
        // Streams the case name into the failure message so a mismatch shows which row failed.
        EXPECT_EQ(totalTransferRates(c.previous, c.current, c.seconds), c.expected) << c.name;
    }
}

}  // namespace interface_byte_totals_tests
}  // namespace varnel
