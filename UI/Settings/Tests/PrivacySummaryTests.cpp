// The privacy summary's items: their order, the states of every switch, the state keys winning
// over a translation of their English, and the update host in the updates detail.
#include "UI/Settings/PrivacySummary.h"

#include <gtest/gtest.h>

#include "Foundation/TextCatalog.h"

namespace varnel {
namespace privacy_summary_tests {

using PrivacySummary::Kind;

std::vector<std::string> states(const std::array<PrivacySummary::Item, 3>& items) {
    return {items[0].state, items[1].state, items[2].state};
}

TEST(PrivacySummary, ItemsAndStates) {
    const auto off = PrivacySummary::items(false, false, false, "updates.example.org");
    EXPECT_EQ(off[0].kind, Kind::publicAddress);
    EXPECT_EQ(off[1].kind, Kind::weather);
    EXPECT_EQ(off[2].kind, Kind::updates);
    EXPECT_EQ(states(off), (std::vector<std::string>{"Off", "Off", "Only when you ask"}));
    EXPECT_FALSE(off[0].isOn || off[1].isOn || off[2].isOn);
    const auto on = PrivacySummary::items(true, true, true, "updates.example.org");
    EXPECT_EQ(states(on), (std::vector<std::string>{"On", "On", "Automatic"}));
    EXPECT_TRUE(on[0].isOn && on[1].isOn && on[2].isOn);
    EXPECT_EQ(on[2].title, "Updates");
    EXPECT_NE(on[2].detail.find("Asks updates.example.org whether"), std::string::npos) << on[2].detail;
    EXPECT_NE(on[1].detail.find("1\u202Fkm (11\u202Fkm"), std::string::npos) << on[1].detail;
    EXPECT_FALSE(PrivacySummary::intro().empty());
    EXPECT_EQ(&PrivacySummary::intro(), &PrivacySummary::intro());
}

TEST(PrivacySummary, StatesAreLookedUpByTheirKeys) {
    TextCatalog& catalog = TextCatalog::shared();
    ASSERT_TRUE(catalog
                    .loadDocument(
                        R"({"privacy.updates.on": "Automatiques", "On": "Activé", "Off": "Désactivé"})", "fr")
                    .has_value());
    const auto items = PrivacySummary::items(true, false, true, "updates.example.org");
    ASSERT_TRUE(catalog.load({}, "en").has_value());
    EXPECT_EQ(items[2].state, "Automatiques");
    // A translation of the word alone does not reach the states.
    EXPECT_EQ(items[0].state, "On");
    EXPECT_EQ(items[1].state, "Off");
}

}  // namespace privacy_summary_tests
}  // namespace varnel
