/*
 * Checks ModuleRowModel::make on each kind's default settings with only isEnabled varied. An off
 * row fades its picture to 0.35 and an on row shows it at 1. Only sensors and weather, when off,
 * get a disabled switch with help pointing to their Settings page. Every label is "Show " followed
 * by the kind's title.
 */
#include "UI/Settings/ModuleRowModel.h"

#include <gtest/gtest.h>

namespace varnel {
namespace module_row_model_tests {

TEST(ModuleRowModel, OpacitySwitchAndHelpPerKindAndState) {
    struct Case {
        ModuleKind kind;
        bool on;
        double opacity;
        bool switchEnabled;
        std::optional<std::string> help;
    };
    // An off CPU row keeps a usable switch and has no help; only sensors and weather are switched
    // on from elsewhere.
    const Case cases[] = {
        {ModuleKind::sensors, false, 0.35, false, "Turn on in Settings \u2192 Sensors"},
        {ModuleKind::weather, false, 0.35, false, "Turn on in Settings \u2192 Weather"},
        {ModuleKind::sensors, true, 1, true, std::nullopt},
        {ModuleKind::cpu, false, 0.35, true, std::nullopt},
        {ModuleKind::disks, true, 1, true, std::nullopt},
    };
    for (const Case& c : cases) {
        ModuleSettings settings = ModuleSettings::defaults(c.kind);
        settings.isEnabled = c.on;
        const ModuleRowModel row = ModuleRowModel::make(settings);
        EXPECT_EQ(row.pictureOpacity, c.opacity) << toString(c.kind);
        EXPECT_EQ(row.toggle.isEnabled, c.switchEnabled) << toString(c.kind);
        EXPECT_EQ(row.toggle.isOn, c.on);
        EXPECT_EQ(row.toggle.help, c.help) << toString(c.kind);
        EXPECT_EQ(row.toggle.label, "Show " + title(c.kind));
    }
}

}  // namespace module_row_model_tests
}  // namespace varnel
