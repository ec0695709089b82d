#include "UI/Dropdown/NetworkInterfacesContent.h"

#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"
#include "UI/Dropdown/Tests/Support/NarrowSpace.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {
namespace network_interfaces_content_tests {

using testing::narrow;
using Kind = NetworkInterfacesContent::PublicKind;

class NetworkInterfacesContentTest : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    NetworkViewModel model;
};

NetworkInterfaceInfo interface(std::string id, std::string name, InterfaceKind kind,
                               std::optional<std::string> address, bool primary = false) {
    return {std::move(id), std::move(name), kind, std::move(address), 12'345, 2'000, primary};
}

TEST_F(NetworkInterfacesContentTest, NoInterfacesSaysWhyAndKeepsPublicRowAndTotals) {
    auto before = networkInterfacesContent(model, true, NetworkUnit::bytes);
    EXPECT_EQ(before.emptyText, "No data yet");
    EXPECT_TRUE(before.rows.empty());
    EXPECT_FALSE(before.trailing);
    EXPECT_EQ(before.sessionIn, "—");
    EXPECT_EQ(before.sessionOut, "—");
    EXPECT_EQ(before.publicAddress.text, "—");  // the model starts with the lookup disabled

    model.setHasData(true);
    model.setSessionIn(88'800'000);
    model.setSessionOut(1'500);
    auto after = networkInterfacesContent(model, true, NetworkUnit::bytes);
    EXPECT_EQ(after.emptyText, "No active interfaces");
    EXPECT_EQ(after.sessionIn, narrow("88.8␣MB"));
    EXPECT_EQ(after.sessionOut, narrow("1.5␣KB"));
}

TEST_F(NetworkInterfacesContentTest, RowsNameAddressRatesAndOnlyThePrimaryTinted) {
    model.setHasData(true);
    auto wifi = interface("wlan0", "Wi-Fi", InterfaceKind::wifi, " 192.168.1.20\n");
    wifi.outRate.reset();
    model.setInterfaces({
        wifi,
        interface("eth0", "Ethernet", InterfaceKind::ethernet, "10.0.0.2", true),
        interface("tun0", "tun0", InterfaceKind::vpn, std::nullopt),
        interface("br0", "Bridge", InterfaceKind::other, "  "),
        interface("tb0", "TB", InterfaceKind::thunderbolt, "—"),
    });
    auto content = networkInterfacesContent(model, true, NetworkUnit::bytes);
    EXPECT_FALSE(content.emptyText);
    ASSERT_EQ(content.rows.size(), 5u);
    struct Expected {
        const char* symbol;
        bool tinted;
        const char* name;
        std::optional<std::string> address;
    };
    const Expected expected[] = {
        {"wifi", false, "Wi-Fi (wlan0)", "192.168.1.20"},
        {"cable.connector", true, "Ethernet (eth0)", "10.0.0.2"},
        {"lock.shield", false, "tun0 (tun0)", std::nullopt},
        {"network", false, "Bridge (br0)", std::nullopt},
        {"bolt.horizontal", false, "TB (tb0)", std::nullopt},
    };
    for (std::size_t i = 0; i < content.rows.size(); ++i) {
        SCOPED_TRACE(content.rows[i].id);
        EXPECT_EQ(content.rows[i].symbol, expected[i].symbol);
        EXPECT_EQ(content.rows[i].tinted, expected[i].tinted);
        EXPECT_EQ(content.rows[i].name, expected[i].name);
        EXPECT_EQ(content.rows[i].address, expected[i].address);
        EXPECT_EQ(content.rows[i].addressAccessibilityName, content.rows[i].id + " local IP");
    }
    EXPECT_EQ(content.rows[0].inRate, narrow("12␣KB/s"));  // compact
    EXPECT_EQ(content.rows[0].outRate, "—");
    EXPECT_EQ(content.rows[1].outRate, narrow("2.0␣KB/s"));
    ASSERT_TRUE(content.trailing);
    EXPECT_EQ(content.trailing->name, "Ethernet");
    EXPECT_EQ(content.trailing->symbol, "cable.connector");
}

TEST_F(NetworkInterfacesContentTest, WithoutAPrimaryMarkThereIsNoTrailingLabel) {
    model.setInterfaces({interface("eth0", "Ethernet", InterfaceKind::ethernet, "10.0.0.2")});
    auto content = networkInterfacesContent(model, true, NetworkUnit::bytes);
    EXPECT_FALSE(content.trailing);
    EXPECT_FALSE(content.rows[0].tinted);
}

TEST_F(NetworkInterfacesContentTest, NamesWithPlaceholdersAreShownAsGiven) {
    model.setInterfaces({interface("x%@y", "%@ name", InterfaceKind::other, std::nullopt)});
    EXPECT_EQ(networkInterfacesContent(model, true, NetworkUnit::bytes).rows[0].name, "%@ name (x%@y)");
}

TEST_F(NetworkInterfacesContentTest, PublicAddressRowFirstMatchingLineWins) {
    struct Case {
        const char* name;
        bool enabled;
        PublicAddressState state;
        Kind kind;
        std::string text;
        std::optional<AdaptiveColor> color;
    };
    const Case cases[] = {
        {"off beats failed", false, PublicAddressState::failed(), Kind::turnOn, "Off · Turn On…",
         VNColor::textSecondary},
        {"off beats a value", false, PublicAddressState::value("1.2.3.4"), Kind::turnOn, "Off · Turn On…",
         VNColor::textSecondary},
        {"off beats loading", false, PublicAddressState::loading(), Kind::turnOn, "Off · Turn On…",
         VNColor::textSecondary},
        {"failed", true, PublicAddressState::failed(), Kind::tryAgain, "No response · Try Again",
         VNColor::warningText},
        {"loading", true, PublicAddressState::loading(), Kind::text, "Looking up…", VNColor::textSecondary},
        {"disabled", true, PublicAddressState::disabled(), Kind::text, "—", VNColor::textSecondary},
        {"value, trimmed", true, PublicAddressState::value(" 203.0.113.7 \n"), Kind::copyable, "203.0.113.7",
         std::nullopt},
        {"blank value", true, PublicAddressState::value("  "), Kind::text, "—", VNColor::textSecondary},
        {"dash value", true, PublicAddressState::value("—"), Kind::text, "—", VNColor::textSecondary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setPublicAddress(c.state);
        auto row = networkInterfacesContent(model, c.enabled, NetworkUnit::bytes).publicAddress;
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.text, c.text);
        EXPECT_EQ(row.color, c.color);
    }
}

TEST_F(NetworkInterfacesContentTest, BitsChangeEveryRateAndTheColumnTemplates) {
    model.setHasData(true);
    model.setSessionIn(2'000);
    model.setInterfaces({interface("eth0", "Ethernet", InterfaceKind::ethernet, "10.0.0.2", true)});
    auto bytes = networkInterfacesContent(model, true, NetworkUnit::bytes);
    auto bits = networkInterfacesContent(model, true, NetworkUnit::bits);
    EXPECT_EQ(bits.rows[0].inRate, narrow("99␣kbit/s"));
    EXPECT_EQ(bits.rows[0].outRate, narrow("16␣kbit/s"));
    EXPECT_NE(bytes.columns.templates, bits.columns.templates);
    // Totals stay byte counts in both units, and the storage template widens the columns for them.
    EXPECT_EQ(bits.sessionIn, bytes.sessionIn);
    EXPECT_EQ(bits.columns.templates.back(), narrow("88.8␣MB"));
    EXPECT_EQ(bytes.columns.templates.back(), narrow("88.8␣MB"));
}

}  // namespace network_interfaces_content_tests
}  // namespace varnel
