// The application's status items: one per visible module, drawn from the dashboard model's view
// models through the snapshot builders: the menu bar configuration picks the figure (memory shows
// its pressure by default, not its used share).
#include "App/StatusItems/FirstMenuBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "App/TestSupport/QtTestApplication.h"
#include "UI/MenuBar/StatusBarModel.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {
namespace first_menu_bar_tests {

using testing::ensureApplication;

// The application's own items (not the simulated ones of other applications), right to left.
std::vector<const StatusBarModel::Item*> ownItems(const QtStripHost& host) {
    std::vector<const StatusBarModel::Item*> items;
    for (StatusItemID id : host.bar().order())
        if (const auto* item = host.bar().item(id); item != nullptr && !item->isOther) items.push_back(item);
    return items;
}

bool hasPicture(const StatusBarModel::Item& item) {
    for (const auto& layer : item.layers)
        if (layer.contents && layer.contents->width() > 0) return true;
    return false;
}

TEST(FirstMenuBar, DrawsEveryVisibleModuleFromItsViewModel) {
    ensureApplication();
    QtMainExecutor main;
    DashboardModel model;
    model.cpu.setUser(0.30);
    model.cpu.setSystem(0.12);
    model.cpu.setHasData(true);
    model.memory.setTotalBytes(16e9);
    model.memory.setAppBytes(4e9);
    model.memory.setWiredBytes(2e9);
    model.memory.setFreeBytes(10e9);
    model.memory.setPressure(0.55);
    model.memory.setHasData(true);

    FirstMenuBar bar(model, main, "");
    bar.updateAll();

    const std::vector<ModuleSettings> visible = model.visibleModules();
    const auto items = ownItems(bar.host());
    ASSERT_EQ(items.size(), visible.size());
    ASSERT_GE(visible.size(), 2u);
    // Made right to left, so the first visible module stands leftmost (last in the order).
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const auto& item = *items[visible.size() - 1 - i];
        ASSERT_TRUE(item.accessibilityLabel.has_value()) << i;
        if (visible[i].kind == ModuleKind::cpu) {
            EXPECT_TRUE(hasPicture(item));
            EXPECT_NE(item.accessibilityLabel->find("42"), std::string::npos) << *item.accessibilityLabel;
        }
        if (visible[i].kind == ModuleKind::memory) {
            EXPECT_TRUE(hasPicture(item));
            EXPECT_NE(item.accessibilityLabel->find("55"), std::string::npos) << *item.accessibilityLabel;
        }
    }
}

}  // namespace first_menu_bar_tests
}  // namespace varnel
