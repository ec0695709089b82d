// The Sensors page as widgets: the module switch disabling the three middle sections but neither
// the first nor the fan control section that ends the page, the cost note following the sub-bar,
// and pictures of the whole page on and off, light and dark, with two rows of sub-bar chips and the
// fan control section at its end, compared with golden pictures and left for review in the folder
// the tests name (VARNEL_SETTINGS_PICTURES).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>

#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/Qt/Dropdown/RestoreCardOrderRow.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SensorsSettingsPane.h"
#include "UI/Qt/Settings/SensorsSubBarEditor.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_settings_pane_tests {

using S = SensorsBarItem;

void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

void setSensors(DashboardModel& model, bool on, std::vector<S> items) {
    model.preferences.update(ModuleKind::sensors, [on](ModuleSettings& s) { s.isEnabled = on; });
    SensorsPreferences sensors = model.preferences.sensors();
    sensors.bar.items = std::move(items);
    model.preferences.setSensors(sensors);
}

struct Page {
    explicit Page(DashboardModel& model, const SensorsSettingsPane::FanControlSectionBuilder& fans = {})
        : window(model, PreferencesPane::module(ModuleKind::sensors)),
          bar(window.previewData()),
          context{window, renderer.renderer(), bar, {}, false},
          pane(context, fans) {
        pane.resize(620, 1600);
        pane.show();
        settle();
    }
    PreviewRenderer renderer;
    PreferencesWindowModel window;
    BarRoundAdapter bar;
    SettingsPageContext context;
    SensorsSettingsPane pane;
};

TEST(SensorsSettingsPaneView, TheSwitchDisablesTheMiddleSectionsButNotTheFanControlSection) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    setSensors(model, false, {S::cpu, S::gpuPower});
    QWidget* fans = nullptr;
    Page page(model, [&](DashboardModel&) { return fans = new FormSection(std::string("Fan control")); });
    ASSERT_NE(fans, nullptr);
    EXPECT_EQ(page.pane.fanControlSection(), fans);
    EXPECT_FALSE(page.pane.menuBarSection()->isEnabled());
    EXPECT_FALSE(page.pane.dropdownSection()->isEnabled());
    EXPECT_FALSE(page.pane.sourcesSection()->isEnabled());
    EXPECT_TRUE(fans->isEnabledTo(&page.pane));
    EXPECT_TRUE(page.pane.row("Turn on Sensors")->control()->isEnabledTo(&page.pane));
    EXPECT_TRUE(page.pane.shown().expensiveNote.has_value()) << "GPU power alone shows the CPU note";

    static_cast<QAbstractButton*>(page.pane.row("Turn on Sensors")->control())->click();
    settle();
    EXPECT_TRUE(model.preferences.settings(ModuleKind::sensors).isEnabled);
    EXPECT_TRUE(page.pane.menuBarSection()->isEnabled());
    EXPECT_TRUE(page.pane.sourcesSection()->isEnabled());

    setSensors(model, true, {S::cpu, S::fan});
    settle();
    EXPECT_FALSE(page.pane.shown().expensiveNote.has_value());
    EXPECT_NE(page.pane.subBar()->chip(S::fan), nullptr) << "the sub-bar follows the preferences";
    EXPECT_EQ(page.pane.subBar()->chip(S::gpuPower), nullptr);
}

// A GPU temperature and power kept in the sub-bar: once the GPU reader has found no graphics
// processor, their chips say why and the power's loses the gauge of a reading that is never made.
TEST(SensorsSettingsPaneView, KeptGPUChipsSayWhyOnceTheReaderFoundNoDevice) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    setSensors(model, true, {S::cpu, S::gpu, S::gpuPower});
    Page page(model);
    const auto gauge = [&](S item) {
        // SymbolView declares no meta-object of its own: the children are told by their C++ type.
        QWidget* chip = page.pane.subBar()->chip(item);
        if (chip == nullptr) return false;
        for (const QWidget* child : chip->findChildren<QWidget*>())
            if (dynamic_cast<const SymbolView*>(child) != nullptr) return true;
        return false;
    };
    const auto help = [&](S item) {
        QWidget* chip = page.pane.subBar()->chip(item);
        return chip != nullptr ? chip->toolTip().toStdString() : std::string();
    };
    const std::string move = "Drag to move it, or out of the sub-bar to remove it";
    EXPECT_EQ(help(S::gpuPower), move);
    EXPECT_TRUE(gauge(S::gpuPower)) << "read until the reader tells";

    model.gpu.setHasData(true);
    settle();
    const std::string noProcessor = " can\u2019t be shown: the system reports no graphics processor.";
    EXPECT_EQ(help(S::gpuPower), "GPU frequency and power" + noProcessor + "\n" + move);
    EXPECT_EQ(help(S::gpu), "GPU temperature" + noProcessor + "\n" + move);
    EXPECT_EQ(help(S::cpu), move);
    EXPECT_FALSE(gauge(S::gpuPower));
    EXPECT_EQ(model.preferences.sensors().bar.items, (std::vector<S>{S::cpu, S::gpu, S::gpuPower}))
        << "kept as stored";
}

// Every row the page shows stands at least as tall as it needs, whether or not the machine has energy
// counters (without them the dropdown section loses its switch row, and the card order row must
// keep its height), in light and dark.
TEST(SensorsSettingsPaneView, RowsStandWithAndWithoutEnergyCounters) {
    using Counters = EnergyCountersViewModel::State;
    for (const bool counters : {true, false})
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(counters ? "counters" : "no counters") + (dark ? ", dark" : ", light"));
            DashboardModel model;
            samples::fillRunningMachine(model);
            setSensors(model, true, {S::cpu, S::gpu});
            model.energyCounters.setState(
                counters ? Counters::active()
                         : Counters::unavailable(Counters::Unavailable::unsupportedSystem));
            PreviewRenderer renderer;
            PreferencesView view(model, PreferencesPane::module(ModuleKind::sensors), renderer.renderer(),
                                 {});
            view.setAppearancePreference(dark ? AppearancePreference::dark : AppearancePreference::light);
            view.resize(720, 3200);
            view.show();
            settle();
            auto* pane = dynamic_cast<SensorsSettingsPane*>(view.page());
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->row("Show CPU frequency and power")->isVisibleTo(pane), counters);
            auto* order = pane->dropdownSection()->findChild<RestoreCardOrderRow*>();
            ASSERT_NE(order, nullptr);
            EXPECT_TRUE(order->isVisibleTo(pane));
            EXPECT_GE(order->height(), order->sizeHint().height()) << "the card order row keeps its height";
            EXPECT_GT(order->height(), 0);
            for (FormSection* section :
                 {pane->menuBarSection(), pane->dropdownSection(), pane->sourcesSection()})
                for (QWidget* row : section->card()->rows()) {
                    if (row->isHidden()) continue;
                    const int needs = row->hasHeightForWidth() ? row->heightForWidth(row->width())
                                                               : row->minimumSizeHint().height();
                    EXPECT_GT(row->height(), 0) << row->metaObject()->className();
                    EXPECT_GE(row->height(), needs) << row->metaObject()->className();
                }
        }
}

TEST(SensorsSettingsPaneView, PicturesOnAndOffLightAndDark) {
    const QString folder = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(folder));
    PreviewRenderer renderer;
    for (const bool on : {true, false})
        for (const bool dark : {false, true}) {
            DashboardModel model;
            samples::fillRunningMachine(model);
            setSensors(model, on,
                       {S::cpu, S::gpu, S::battery, S::ssd, S::cpuPower, S::fanPercent, S::systemPower});
            // Fan control under way with a custom curve: the section shows its status and curve rows.
            model.fanControl.setCustomCurve({{40, 0}, {60, 0.3}, {85, 1}});
            model.fanControl.setState(FanControlViewModel::State::active());
            PreferencesView view(model, PreferencesPane::module(ModuleKind::sensors), renderer.renderer(),
                                 {});
            view.setAppearancePreference(dark ? AppearancePreference::dark : AppearancePreference::light);
            view.resize(720, 1000);
            view.show();
            settle();
            auto* pane = dynamic_cast<SensorsSettingsPane*>(view.page());
            ASSERT_NE(pane, nullptr) << "the page table builds the Sensors page";
            const auto& frames = pane->subBar()->model().drag().frames;
            ASSERT_EQ(frames.size(), 7u);
            EXPECT_GT(frames.at(S::systemPower).y, frames.at(S::cpu).y) << "two rows of chips";
            // The whole page, down to the fan control section that ends it: laid out in a window
            // taller than the page, then cut 24 points below the section.
            QWidget* fans = pane->fanControlSection();
            ASSERT_NE(fans, nullptr);
            view.resize(720, 3200);
            settle();
            view.resize(720, fans->mapTo(&view, QPoint(0, fans->height())).y() + 24);
            settle();
            EXPECT_TRUE(fans->isVisible());
            EXPECT_TRUE(fans->isEnabled()) << "the module switch never disables fan control";
            const QRect shown(fans->mapTo(&view, QPoint(0, 0)), fans->size());
            EXPECT_TRUE(view.rect().contains(shown)) << "the section lies whole in the picture";
            // No caret or focus frame, which blink: the picture is the same on every run.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            settle();
            const QImage image = view.grab().toImage();
            golden::expectGolden(image, "sensors-page",
                                 std::string(on ? "on" : "off") + (dark ? "-dark" : "-light"));
            const QString file =
                folder + QStringLiteral("/sensors-%1-%2.png").arg(on ? "on" : "off", dark ? "dark" : "light");
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
}

}  // namespace sensors_settings_pane_tests
}  // namespace varnel
