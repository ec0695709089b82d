/*
 * Tests how battery values read: the charge-hold texts under an English locale, equality and
 * hashing of charge holds, and how a condition text from the system is sorted into normal, service
 * recommended or another condition that keeps its own title.
 */
#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"
#include "UI/Values/BatteryChargeHold.h"
#include "UI/Values/BatteryCondition.h"

namespace varnel {
namespace battery_values_tests {

TEST(BatteryChargeHold, TextsEqualityAndHashing) {
    // The expected texts below, with their narrow space before the percent sign, assume this
    // locale.
    LocaleSource::current().setLocale("en_US.UTF-8");
    const struct {
        std::optional<BatteryChargeHold> hold;
        const char* text;
    } cases[] = {
        {BatteryChargeHold::chargeLimit(80), "Charged to 80\u202F% Limit"},
        {BatteryChargeHold::chargeLimit(), "Charged to Limit"},
        {BatteryChargeHold::onHold(), "Charging on Hold"},
        {BatteryChargeHold::other(), "Plugged in, not charging"},
        {BatteryChargeHold::unknown(), "Plugged in, not charging"},
        {std::nullopt, "Plugged in, not charging"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatteryChargeHold::text(c.hold), c.text);
    }

    // Equal percents give equal holds and equal hashes; a different percent, or a percent against
    // none, makes the holds differ.
    const auto limit = BatteryChargeHold::chargeLimit;
    EXPECT_EQ(limit(80), limit(80));
    EXPECT_NE(limit(80), limit(90));
    EXPECT_NE(limit(80), limit(std::nullopt));
    EXPECT_EQ(limit(std::nullopt), limit(std::nullopt));
    // Other and unknown stay distinct values even though both read as plugged in and not charging.
    EXPECT_NE(BatteryChargeHold::other(), BatteryChargeHold::unknown());
    const std::hash<BatteryChargeHold> hash;
    EXPECT_EQ(hash(limit(80)), hash(limit(80)));
    EXPECT_NE(hash(limit(80)), hash(limit(90)));
}

// Known phrases match whatever their case: the normal phrasings map to normal and several service
// phrasings to service recommended. Any other text, including one with a trailing space or an
// empty one, is kept exactly as received as another condition and titled by itself.
TEST(BatteryCondition, FromSystemTextAndTitle) {
    const struct {
        const char* text;
        BatteryCondition condition;
        const char* title;
    } cases[] = {
        {"Good", BatteryCondition::normal(), "Normal"},
        {"NORMAL", BatteryCondition::normal(), "Normal"},
        {"check battery", BatteryCondition::serviceRecommended(), "Service Recommended"},
        {"Check Battery", BatteryCondition::serviceRecommended(), "Service Recommended"},
        {"cHeCk BaTtErY", BatteryCondition::serviceRecommended(), "Service Recommended"},
        {"Service Recommended", BatteryCondition::serviceRecommended(), "Service Recommended"},
        {"Replace Soon", BatteryCondition::serviceRecommended(), "Service Recommended"},
        {"replace now", BatteryCondition::serviceRecommended(), "Service Recommended"},
        {"SERVICE BATTERY", BatteryCondition::serviceRecommended(), "Service Recommended"},
        {"Overheat", BatteryCondition::other("Overheat"), "Overheat"},  // kept as received
        {"good ", BatteryCondition::other("good "), "good "},           // compared whole
        {"", BatteryCondition::other(""), ""},
    };
    for (const auto& c : cases) {
        const BatteryCondition condition = BatteryCondition::fromSystemText(c.text);
        EXPECT_EQ(condition, c.condition) << c.text;
        EXPECT_EQ(condition.title(), c.title) << c.text;
    }
    // Other conditions compare by their exact text, so case matters for them even though it does
    // not for the known phrases.
    EXPECT_NE(BatteryCondition::other("Cold"), BatteryCondition::other("cold"));
}

}  // namespace battery_values_tests
}  // namespace varnel
