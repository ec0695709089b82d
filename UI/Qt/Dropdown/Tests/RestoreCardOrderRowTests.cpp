/*
 * Checks the restore row against a binding over the network module's stored card order, whose
 * getter reads the preferences and whose setter writes them: the button starts disabled while the
 * list is empty, becomes enabled once any list is stored, and a click stores the empty list and
 * disables it again.
 */
#include "UI/Qt/Dropdown/RestoreCardOrderRow.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <memory>
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {
namespace restore_card_order_row_tests {

TEST(RestoreCardOrderRow, ButtonStoresTheEmptyListAndIsDisabledWhileItIsEmpty) {
    auto preferences = std::make_shared<PreferencesViewModel>();
    const CardOrderBinding binding{
        [preferences] { return preferences->settings(ModuleKind::network).cardOrder; },
        [preferences](std::vector<std::string> order) {
            preferences->update(ModuleKind::network,
                                [&order](ModuleSettings& settings) { settings.cardOrder = order; });
        }};
    RestoreCardOrderRow row(binding);
    EXPECT_FALSE(row.button()->isEnabled());
    EXPECT_EQ(row.button()->text().toStdString(), "Restore Default Order");
    EXPECT_FALSE(row.toolTip().isEmpty());

    // A stored list naming only cards that no longer exist still enables the button.
    binding.set({"network.gone"});
    EXPECT_TRUE(row.button()->isEnabled());
    row.button()->click();
    EXPECT_EQ(preferences->settings(ModuleKind::network).cardOrder, std::vector<std::string>{});
    EXPECT_FALSE(row.button()->isEnabled());
}

}  // namespace restore_card_order_row_tests
}  // namespace varnel
