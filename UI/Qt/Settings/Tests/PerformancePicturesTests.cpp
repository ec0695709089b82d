// Pictures of the Performance page, light and dark, left for review in the folder the test names
// (VARNEL_SETTINGS_PICTURES): the whole page with own CPU use, the history on disk in bytes and exact
// power; the history on disk while calculating, after a deletion that left bytes and with an unusable
// folder; exact power waiting for approval, working and unsupported; the deletion's confirmation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <iostream>

#include "UI/Qt/Settings/DiskHistorySection.h"
#include "UI/Qt/Settings/EnergyCountersSection.h"
#include "UI/Qt/Settings/PerformancePane.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace performance_pictures_tests {

using Size = DiskHistoryViewModel::Size;
using State = EnergyCountersViewModel::State;

void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

QString folder() {
    const QString path = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
}

void save(const QImage& image, const QString& name) {
    const QString file = folder() + QStringLiteral("/performance-%1.png").arg(name);
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
}

// A Performance page in a settings window of the given appearance, set up by `prepare`, tall enough
// to show every section; `shoot` takes its pictures.
void withPage(bool dark, const std::function<void(DashboardModel&)>& prepare,
              const std::function<void(PreferencesView&, PerformancePane&)>& shoot) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    model.diskHistory.setIsAvailable(true);
    model.diskHistory.setIsEnabled(true);
    model.diskHistory.setWriteInterval(3600);
    model.diskHistory.setSize(Size::bytes(18'734'112));
    model.energyCounters.setState(State::active());
    prepare(model);
    VNActions actions;
    actions.readOwnCPUUse = [] { return std::optional(OwnCPUUseState::average(0.734, 5520)); };
    PreviewRenderer renderer;
    PreferencesView view(model, PreferencesPane::performance(), renderer.renderer(), actions);
    view.setAppearancePreference(dark ? AppearancePreference::dark : AppearancePreference::light);
    view.resize(720, 3200);
    view.show();
    settle();
    auto* pane = dynamic_cast<PerformancePane*>(view.page());
    ASSERT_NE(pane, nullptr);
    shoot(view, *pane);
}

const char* appearanceName(bool dark) { return dark ? "dark" : "light"; }

TEST(PerformancePictures, TheWholePageLightAndDark) {
    std::cout << "settings pictures: " << folder().toStdString() << "\n";
    for (const bool dark : {false, true})
        withPage(
            dark, [](DashboardModel&) {},
            [dark](PreferencesView& view, PerformancePane& pane) {
                const int height = pane.form()->column()->sizeHint().height();
                view.resize(720, std::min(height + 40, 3200));
                settle();
                save(view.grab().toImage(), QStringLiteral("page-%1").arg(appearanceName(dark)));
            });
}

TEST(PerformancePictures, HistoryOnDiskStates) {
    const std::pair<const char*, std::function<void(DashboardModel&)>> states[] = {
        {"calculating", [](DashboardModel& m) { m.diskHistory.setSize(Size::calculating()); }},
        {"failed", [](DashboardModel& m) { m.diskHistory.setSize(Size::failed(2'048'000)); }},
        {"unusable",
         [](DashboardModel& m) {
             m.diskHistory.setIsStorageUsable(false);
             m.diskHistory.setIsEnabled(false);
             m.diskHistory.setSize(Size::nothing());
         }},
    };
    for (const auto& [name, prepare] : states)
        for (const bool dark : {false, true})
            withPage(dark, prepare, [name, dark](PreferencesView&, PerformancePane& pane) {
                save(pane.diskHistorySection()->grab().toImage(),
                     QStringLiteral("disk-%1-%2").arg(name, appearanceName(dark)));
            });
}

TEST(PerformancePictures, ExactPowerStates) {
    const std::pair<const char*, State> states[] = {
        {"approval", State::requiresApproval()},
        {"active", State::active()},
        {"unsupported", State::unavailable(State::Unavailable::unsupportedSystem)},
    };
    for (const auto& [name, state] : states)
        for (const bool dark : {false, true})
            withPage(
                dark, [state](DashboardModel& m) { m.energyCounters.setState(state); },
                [name, dark](PreferencesView&, PerformancePane& pane) {
                    save(pane.energyCountersSection()->grab().toImage(),
                         QStringLiteral("energy-%1-%2").arg(name, appearanceName(dark)));
                });
}

TEST(PerformancePictures, TheDeletionsConfirmation) {
    for (const bool dark : {false, true})
        withPage(
            dark, [](DashboardModel&) {},
            [dark](PreferencesView&, PerformancePane& pane) {
                pane.diskHistorySection()->sizeRow()->deleteButton()->click();
                settle();
                QMessageBox* dialog = pane.diskHistorySection()->confirmation();
                ASSERT_NE(dialog, nullptr);
                // The confirmation is a window of its own, yet it takes the page's light or dark.
                EXPECT_EQ(dialog->palette().color(QPalette::Window).lightness() < 128, dark);
                save(dialog->grab().toImage(), QStringLiteral("confirmation-%1").arg(appearanceName(dark)));
                dialog->reject();
                settle();
            });
}

}  // namespace performance_pictures_tests
}  // namespace varnel
