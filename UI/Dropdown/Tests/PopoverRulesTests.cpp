// The dropdown's sizing, its toggle guard and its keyboard module switching.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Dropdown/PopoverKeySwitch.h"
#include "UI/Dropdown/PopoverSizing.h"
#include "UI/Dropdown/PopoverToggleGuard.h"

namespace varnel {
namespace popover_rules_tests {

using namespace std::chrono_literals;

TEST(PopoverSizing, MaxHeightFromTheUsableHeight) {
    EXPECT_EQ(popoverMaxHeight(982.0), 958);
    EXPECT_EQ(popoverMaxHeight(982.9), 958);  // floored after taking the 24 off
    EXPECT_EQ(popoverMaxHeight(210.0), 200);  // 186 raised to 200
    EXPECT_EQ(popoverMaxHeight(std::nullopt), 600);
    EXPECT_EQ(popoverContentHeight(412.3, 958), 413);
    EXPECT_EQ(popoverContentHeight(1200, 958), 958);
    EXPECT_EQ(popoverContentHeight(412, 958), 412);
}

TEST(PopoverToggleGuard, SuppressesOnlyTheFirstClickOnTheClosedModuleWithinTheWindow) {
    const ContinuousInstant t0{std::chrono::seconds(50)};
    PopoverToggleGuard guard;
    EXPECT_FALSE(guard.suppresses(ModuleKind::cpu, t0));

    guard.lastClosed = {ModuleKind::cpu, t0};
    EXPECT_TRUE(guard.suppresses(ModuleKind::cpu, t0 + 299ms));
    EXPECT_FALSE(guard.suppresses(ModuleKind::cpu, t0 + 300ms));  // used up

    guard.lastClosed = {ModuleKind::cpu, t0};
    EXPECT_FALSE(guard.suppresses(ModuleKind::cpu, t0 + 300ms));  // 0.3 s or later opens

    guard.lastClosed = {ModuleKind::cpu, t0};
    EXPECT_FALSE(guard.suppresses(ModuleKind::memory, t0 + 10ms));  // another module opens …
    EXPECT_FALSE(guard.suppresses(ModuleKind::cpu, t0 + 20ms));     // … and used the record up
}

/// A key: `mods` holds s(hift), c(ontrol), a(lt), m(eta); `row` the number-row digit by position.
PopoverKey key(std::string_view mods, std::string text = {}, std::optional<int> row = std::nullopt,
               bool tab = false) {
    PopoverKey k;
    k.isTab = tab;
    k.rowDigit = row;
    k.text = std::move(text);
    k.shift = mods.find('s') != std::string_view::npos;
    k.control = mods.find('c') != std::string_view::npos;
    k.alt = mods.find('a') != std::string_view::npos;
    k.meta = mods.find('m') != std::string_view::npos;
    return k;
}

PopoverKey tab(std::string_view mods) { return key(mods, "\t", std::nullopt, true); }

struct KeyCase {
    const char* name;
    PopoverKey key;
    std::optional<ModuleKind> expected;
};

TEST(PopoverKeySwitch, TargetsWhileTheSecondOfThreeModulesShows) {
    const std::vector<ModuleKind> switcher{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network};
    const std::vector<KeyCase> cases{
        {"ctrlTab", tab("c"), ModuleKind::network},
        {"ctrlShiftTab", tab("cs"), ModuleKind::cpu},
        {"plainTab", tab(""), std::nullopt},
        {"shiftTab", tab("s"), std::nullopt},
        {"altCtrlTab", tab("ca"), std::nullopt},
        {"ctrl2ByPosition", key("c", "2", 2), ModuleKind::memory},
        {"ctrl1FrenchRow", key("c", "&", 1), ModuleKind::cpu},
        {"ctrl3Keypad", key("c", "3"), ModuleKind::network},
        {"ctrl4PastTheList", key("c", "4", 4), std::nullopt},
        {"ctrl8", key("c", "8"), std::nullopt},
        {"ctrlPlus1", key("c", "+1"), ModuleKind::cpu},
        {"ctrlMinus1", key("c", "-1"), std::nullopt},
        {"ctrl0", key("c", "0"), std::nullopt},
        {"ctrlLetter", key("c", "a"), std::nullopt},
        {"ctrlOneAndLetter", key("c", "1a"), std::nullopt},
        {"ctrlEmpty", key("c"), std::nullopt},
        {"altCtrl1", key("ca", "1", 1), std::nullopt},
        {"ctrlShift1", key("cs", "!", 1), std::nullopt},
        {"metaCtrl1", key("cm", "1", 1), std::nullopt},
        {"plain1", key("", "1", 1), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(popoverKeyTarget(switcher, ModuleKind::memory, c.key), c.expected) << c.name;
}

TEST(PopoverKeySwitch, WrapsAroundAndNeedsTheOpenModuleInTheList) {
    const std::vector<ModuleKind> switcher{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network};
    EXPECT_EQ(popoverKeyTarget(switcher, ModuleKind::network, tab("c")), ModuleKind::cpu);
    EXPECT_EQ(popoverKeyTarget(switcher, ModuleKind::cpu, tab("cs")), ModuleKind::network);
    EXPECT_EQ(popoverKeyTarget(switcher, ModuleKind::disks, tab("c")), std::nullopt);
    EXPECT_EQ(numberRowDigit(10), 1);
    EXPECT_EQ(numberRowDigit(16), 7);
    EXPECT_EQ(numberRowDigit(17), std::nullopt);
    EXPECT_EQ(numberRowDigit(9), std::nullopt);
}

}  // namespace popover_rules_tests
}  // namespace varnel
