#include "UI/Settings/PreferencesPane.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(PreferencesPane, TitlesAndEquality) {
    EXPECT_EQ(PreferencesPane::performance().title(), "Performance");
    EXPECT_EQ(PreferencesPane::general().title(), "General");
    EXPECT_EQ(PreferencesPane::module(ModuleKind::cpu).title(), title(ModuleKind::cpu));
    EXPECT_EQ(PreferencesPane::module(ModuleKind::cpu), PreferencesPane::module(ModuleKind::cpu));
    EXPECT_NE(PreferencesPane::module(ModuleKind::cpu), PreferencesPane::module(ModuleKind::memory));
    EXPECT_NE(PreferencesPane::about(), PreferencesPane::modules());
}

}  // namespace
}  // namespace varnel
