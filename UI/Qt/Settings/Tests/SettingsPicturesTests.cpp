// Pictures of every module page and of the weather page, light and dark, left for review in the
// folder the test names (VARNEL_SETTINGS_PICTURES). The CPU page shows the graph "Cores", the
// network page the unit in bits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <iostream>

#include "UI/Qt/Settings/MenuBarItemView.h"
#include "UI/Qt/Settings/ModulePane.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace settings_pictures_tests {

void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

TEST(SettingsPictures, EveryModulePageAndTheWeatherPageLightAndDark) {
    const QString folder = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(folder));
    std::cout << "settings pictures: " << folder.toStdString() << "\n";
    PreviewRenderer renderer;
    const std::pair<ModuleKind, const char*> pages[] = {
        {ModuleKind::cpu, "cpu"},     {ModuleKind::memory, "memory"},   {ModuleKind::network, "network"},
        {ModuleKind::disks, "disks"}, {ModuleKind::battery, "battery"}, {ModuleKind::weather, "weather"},
    };
    for (const auto& [kind, name] : pages) {
        for (const bool dark : {false, true}) {
            DashboardModel model;
            samples::fillRunningMachine(model);
            model.preferences.update(ModuleKind::cpu,
                                     [](ModuleSettings& s) { s.menuBar.graph = MenuBarGraph::cores; });
            model.preferences.update(ModuleKind::disks, [](ModuleSettings& s) {
                s.isEnabled = true;
                s.menuBar.graph = MenuBarGraph::ring;
            });
            model.preferences.setNetworkUnit(NetworkUnit::bits);
            PreferencesView view(model, PreferencesPane::module(kind), renderer.renderer(), {});
            view.setAppearancePreference(dark ? AppearancePreference::dark : AppearancePreference::light);
            view.resize(720, 1000);
            view.show();
            settle();
            const QImage image = view.grab().toImage();
            const QString file = folder + QStringLiteral("/%1-%2.png").arg(name, dark ? "dark" : "light");
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            EXPECT_EQ(image.width(), static_cast<int>(720 * image.devicePixelRatio()));
            if (auto* pane = dynamic_cast<ModulePane*>(view.page())) {
                // The preview draws the page's style, at its true size.
                EXPECT_GT(pane->preview()->width(), 0) << name;
            }
        }
    }
}

}  // namespace settings_pictures_tests
}  // namespace varnel
