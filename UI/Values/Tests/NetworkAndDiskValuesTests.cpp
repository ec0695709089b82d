/*
 * Tests the raw strings and symbol names of network interface kinds, equality of interface info,
 * the states of a public address with their hashing, and a volume's used fraction and purgeable
 * text. The volume test sets the locale first because purgeableText formats a number.
 */
#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"
#include "UI/Values/InterfaceKind.h"
#include "UI/Values/NetworkInterfaceInfo.h"
#include "UI/Values/PublicAddressState.h"
#include "UI/Values/VolumeInfo.h"

namespace varnel {
namespace network_and_disk_values_tests {

TEST(InterfaceKind, RawValuesAndSymbols) {
    const struct {
        InterfaceKind kind;
        const char* raw;
        const char* symbol;
    } cases[] = {
        {InterfaceKind::wifi, "wifi", "wifi"},
        {InterfaceKind::ethernet, "ethernet", "cable.connector"},
        {InterfaceKind::thunderbolt, "thunderbolt", "bolt.horizontal"},
        {InterfaceKind::vpn, "vpn", "lock.shield"},
        {InterfaceKind::other, "other", "network"},
    };
    // Each kind must round-trip through toString and interfaceKindFromString and map to its symbol
    // name.
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.kind), c.raw);
        EXPECT_EQ(interfaceKindFromString(c.raw), c.kind);
        EXPECT_EQ(symbolName(c.kind), c.symbol);
    }
    // Parsing is case-sensitive: "WiFi" matches no kind.
    EXPECT_EQ(interfaceKindFromString("WiFi"), std::nullopt);

    // The optional local address takes part in equality, so clearing it makes the copy unequal.
    const NetworkInterfaceInfo en0{"en0", "Ethernet", InterfaceKind::ethernet, "192.168.1.2", 10, 20, true};
    NetworkInterfaceInfo moved = en0;
    moved.localAddress = std::nullopt;
    EXPECT_NE(en0, moved);
}

TEST(PublicAddressState, EqualityAndHashing) {
    // value is the factory for a state that holds an address. The cases compare it with the
    // loading, failed and disabled states.
    const auto v = PublicAddressState::value;
    const struct {
        PublicAddressState a;
        PublicAddressState b;
        bool equal;
    } cases[] = {
        {v("203.0.113.5"), v("203.0.113.5"), true},
        {v("203.0.113.5"), v("203.0.113.6"), false},
        {v("203.0.113.5"), PublicAddressState::failed(), false},
        {PublicAddressState::loading(), PublicAddressState::failed(), false},
        {PublicAddressState(), PublicAddressState::disabled(), true},
        {v(""), PublicAddressState::disabled(), false},
    };
    // Hashes are checked only for equal pairs, since unequal values may still share a hash.
    const std::hash<PublicAddressState> hash;
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
    // address() gives a pointer: it points at the string for a value state and is null for a
    // failed one.
    EXPECT_EQ(*v("203.0.113.5").address(), "203.0.113.5");
    EXPECT_EQ(PublicAddressState::failed().address(), nullptr);
}

TEST(VolumeInfo, UsedFractionAndPurgeableText) {
    // Fixes the decimal point and separators in "2.5 GB", whatever the machine's locale.
    LocaleSource::current().setLocale("en_US.UTF-8");
    const auto volume = [](double total, double available, std::optional<std::uint64_t> purgeable) {
        return VolumeInfo{.id = "/",
                          .name = "Root",
                          .totalBytes = total,
                          .availableBytes = available,
                          .fileSystem = "ext4",
                          .purgeableBytes = purgeable};
    };
    // Without usedBytes, the fraction is (total − available) ÷ total: 100 and 25 give 0.75. A zero
    // total gives 0 instead of a division by zero. Purgeable bytes of 0 or absent give no text,
    // and 2,500,000,000 bytes shows in decimal gigabytes.
    const struct {
        VolumeInfo volume;
        double used;
        std::optional<std::string> purgeable;
    } cases[] = {
        {volume(0, 0, std::nullopt), 0, std::nullopt},
        {volume(0, 5e9, 0), 0, std::nullopt},
        {volume(100, 25, std::nullopt), 0.75, std::nullopt},
        {volume(100, 150, std::nullopt), -0.5, std::nullopt},  // not clamped
        {volume(1e12, 5e11, 2'500'000'000), 0.5, "Purgeable: 2.5\u202FGB"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.volume.usedFraction(), c.used);
        EXPECT_EQ(c.volume.purgeableText(), c.purgeable);
    }
    // With the space in use given apart (root's reserve of 50 is neither used nor available), the
    // share is df's: used ÷ (used + available).
    struct Given {
        double total, available, used, fraction;
    };
    // The third case has both used and available at 0, and the fraction is still 0 rather than a
    // division by zero.
    for (const Given& g :
         {Given{1'000, 250, 700, 700.0 / 950}, Given{1'000, 0, 950, 1}, Given{1'000, 0, 0, 0}}) {
        VolumeInfo info = volume(g.total, g.available, std::nullopt);
        // Setting usedBytes makes usedFraction use the used-plus-available denominator instead of
        // the total.
        info.usedBytes = g.used;
        EXPECT_DOUBLE_EQ(info.usedFraction(), g.fraction) << g.used;
    }
}

}  // namespace network_and_disk_values_tests
}  // namespace varnel
