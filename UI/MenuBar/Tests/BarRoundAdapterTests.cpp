/*
 * Checks that BarRoundAdapter answers from the DashboardModel it was given, so changes made to the
 * preferences and the updates after it was built show through at once. It also checks that a
 * StatusItemGroup round driven by the adapter passes the precision and the update dot on to a
 * presenter's snapshot and stabilizer.
 */
#include "UI/MenuBar/BarRoundAdapter.h"

#include <gtest/gtest.h>

#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/MenuBar/Tests/Support/StatusItemFixture.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace bar_round_adapter_tests {

using namespace varnel::testing;

TEST(BarRoundAdapter, RoundsReadThePreferencesTheUpdateDotAndTheViewModels) {
    DashboardModel dashboard;
    const auto model = std::make_shared<BarRoundAdapter>(dashboard);
    // Before any preference is set, the adapter reports stable precision and no dot.
    EXPECT_EQ(model->barPrecision(), BarPrecision::stable);
    dashboard.preferences.setBarPrecision(BarPrecision::exact);
    EXPECT_EQ(model->barPrecision(), BarPrecision::exact);
    EXPECT_FALSE(model->showsBarDot());
    dashboard.updates.setShowsBarDot(true);
    EXPECT_TRUE(model->showsBarDot());

    // A group drawing the weather module (its no-location picture) with the dot on it.
    StatusItemFixture f;
    StatusItemGroup group(f.host, f.main, StatusItemPresenter::stableMinimumInterval);
    const auto presenter =
        std::make_shared<StatusItemPresenter>(f.host, f.host.createItem(), f.renderer, f.main);
    group.setEntries({{presenter, ModuleKind::weather, {}}});
    // The round reads the exact precision and the dot that were switched on above.
    group.updateAll(model);
    ASSERT_TRUE(presenter->current().has_value());
    EXPECT_EQ(presenter->current()->kind, ModuleKind::weather);
    EXPECT_TRUE(presenter->current()->showsUpdateDot);
    EXPECT_EQ(presenter->stabilizer.precision, BarPrecision::exact);
    EXPECT_EQ(presenter->current()->scale, 2);
}

}  // namespace bar_round_adapter_tests
}  // namespace varnel
