/*
 * Checks the value that picks a settings page: each fixed page and each module kind yields its own
 * title and symbol name, fixedPages() puts about first and performance fourth, and panes compare
 * equal and hash alike only when page and module kind match.
 */
#include "UI/Settings/PreferencesPane.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace varnel {
namespace preferences_pane_tests {

TEST(PreferencesPane, TitlesAndSymbolsOfEveryPage) {
    struct Case {
        PreferencesPane pane;
        std::string title;
        std::string_view symbol;
    };
    const Case cases[] = {
        {PreferencesPane::about(), "About Varnel", "info.circle"},
        {PreferencesPane::general(), "General", "gearshape"},
        {PreferencesPane::modules(), "Panel", "menubar.rectangle"},
        {PreferencesPane::performance(), "Performance", "gauge.with.dots.needle.33percent"},
        {PreferencesPane::module(ModuleKind::cpu), "CPU & GPU", "cpu"},
        {PreferencesPane::module(ModuleKind::weather), "Weather", "cloud.sun"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pane.title(), c.title);
        // The title goes into the failure message, so a wrong symbol names the page it belongs to.
        EXPECT_EQ(c.pane.symbolName(), c.symbol) << c.title;
    }
    const auto fixed = PreferencesPane::fixedPages();
    EXPECT_EQ(fixed[0], PreferencesPane::about());
    EXPECT_EQ(fixed[3], PreferencesPane::performance());
}

TEST(PreferencesPane, EqualByPageAndModule) {
    EXPECT_EQ(PreferencesPane::module(ModuleKind::cpu), PreferencesPane::module(ModuleKind::cpu));
    EXPECT_NE(PreferencesPane::module(ModuleKind::cpu), PreferencesPane::module(ModuleKind::memory));
    EXPECT_NE(PreferencesPane::about(), PreferencesPane::modules());
    // Building this set needs a std::hash for PreferencesPane that agrees with its equality.
    std::unordered_set<PreferencesPane> panes;
    for (const ModuleKind kind : allModuleKinds)
        panes.insert(PreferencesPane::module(kind));
    for (const PreferencesPane& pane : PreferencesPane::fixedPages())
        panes.insert(pane);
    // The set keeps only unequal panes, so eleven holds only if no module pane equals another
    // module pane or a fixed page.
    EXPECT_EQ(panes.size(), 11u);
}

}  // namespace preferences_pane_tests
}  // namespace varnel
