// The Performance page as a user drives it: the page of the page table, what it calls each time it
// comes on screen, pickers and switches writing the preferences, the history on disk with its
// confirmation, exact power following the helper's state, and notes that keep their full height.
#include "UI/Qt/Settings/PerformancePane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "Foundation/LocaleSource.h"
#include "UI/Qt/Settings/DiskHistorySection.h"
#include "UI/Qt/Settings/EnergyCountersSection.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/OwnCPUUseSection.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace performance_pane_tests {

using Size = DiskHistoryViewModel::Size;
using State = EnergyCountersViewModel::State;

// Runs four rounds of event processing, because a round can post further events, such as queued
// signals or deferred layout, that only a later round delivers.
void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

// The calls the page makes, in order.
struct Calls {
    // Names in arrival order; the tests compare the whole vector, so both order and repeats
    // matter.
    std::vector<std::string> list;
    // Counts occurrences of one name, 0 if it never arrived; used where earlier entries make a
    // whole-list comparison impractical.
    int count(const std::string& name) const {
        return static_cast<int>(std::count(list.begin(), list.end(), name));
    }
};

// Only readOwnCPUUse is set, so the other actions stay default. The lambda holds `calls` by
// reference, so the Calls must outlive the actions and every copy of them. It returns the same
// captured reading on every call.
VNActions recordingActions(Calls& calls, std::optional<OwnCPUUseState> reading) {
    VNActions actions;
    actions.readOwnCPUUse = [&calls, reading] {
        calls.list.push_back("ownUse");
        return reading;
    };
    return actions;
}

// Replaces the energy-counter and disk-history actions with recorders; on and off get distinct
// names so a test can tell which way a switch asked.
void recordModels(DashboardModel& model, Calls& calls) {
    model.energyCounters.setActions({
        .setEnabled = [&calls](bool on) { calls.list.push_back(on ? "energy on" : "energy off"); },
        .openSystemSettings = [&calls] { calls.list.push_back("approve"); },
        .refreshStatus = [&calls] { calls.list.push_back("status"); },
    });
    model.diskHistory.setActions({
        .setEnabled = [&calls](bool on) { calls.list.push_back(on ? "save on" : "save off"); },
        .refreshSize = [&calls] { calls.list.push_back("size"); },
        .deleteAll = [&calls] { calls.list.push_back("delete"); },
    });
}

// Acts as a user's choice: it finds the title's index among the picker's titles and emits
// activated with it; if the title is the third entry, activated(2). The ASSERTs only leave this
// helper, not the calling test.
void pick(FormRow* row, const std::string& title) {
    ASSERT_NE(row, nullptr);
    // Assumes the row's control is a MenuPicker; the cast is not checked.
    auto* menu = static_cast<MenuPicker*>(row->control());
    const std::vector<std::string> titles = menu->titles();
    const auto found = std::find(titles.begin(), titles.end(), title);
    ASSERT_NE(found, titles.end()) << title;
    Q_EMIT menu->activated(static_cast<int>(found - titles.begin()));
    settle();
}

// The first visible section of the page's form: its header text.
std::string firstSectionHeader(const PerformancePane& pane) {
    // Walks the column's direct children in layout order and returns the first visible header. An
    // own-use section holds its header in an inner section, so it needs its own case. Returns an
    // empty string when nothing matches.
    for (QObject* child : pane.form()->column()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // isHidden tests the widget's own hidden flag, so this works even before the pane itself
        // is shown.
        if (widget == nullptr || widget->isHidden()) continue;
        if (auto* section = dynamic_cast<FormSection*>(widget); section && section->header())
            return section->header()->text();
        if (auto* own = dynamic_cast<OwnCPUUseSection*>(widget)) return own->section()->header()->text();
    }
    return {};
}

TEST(PerformancePane, ThePageTableBuildsItAndEachAppearanceCallsInOrder) {
    DashboardModel model;
    model.diskHistory.setIsAvailable(true);
    Calls calls;
    recordModels(model, calls);
    PreviewRenderer renderer;
    PreferencesView view(model, PreferencesPane::performance(), renderer.renderer(),
                         recordingActions(calls, OwnCPUUseState::average(1.234, 3900)));
    view.resize(720, 700);
    // Building and sizing the view, without showing it, must not call any action yet.
    EXPECT_TRUE(calls.list.empty());
    view.show();
    settle();
    auto* pane = dynamic_cast<PerformancePane*>(view.page());
    ASSERT_NE(pane, nullptr);
    // Showing the page asks for own CPU use, then energy-counter status, then disk history size,
    // once each.
    EXPECT_EQ(calls.list, (std::vector<std::string>{"ownUse", "status", "size"}));
    // With a reading present, the own-use section comes before every other visible section.
    EXPECT_EQ(firstSectionHeader(*pane), pane->ownUseSection()->shown()->header);

    // Staying open does no more work; switching away and back reads again.
    for (int turn = 0; turn < 5; ++turn)
        settle();
    // Five more rounds of events add no read, so while the page stays on screen nothing is being
    // polled.
    EXPECT_EQ(calls.count("ownUse"), 1);
    // Leaving the page and coming back repeats the whole sequence in the same order.
    view.windowModel().select(PreferencesPane::general());
    settle();
    view.windowModel().select(PreferencesPane::performance());
    settle();
    EXPECT_EQ(calls.list, (std::vector<std::string>{"ownUse", "status", "size", "ownUse", "status", "size"}));
}

TEST(PerformancePane, WithoutOwnUseTheFormBeginsWithTheIntervals) {
    DashboardModel model;
    // Default actions leave readOwnCPUUse unset, so there is no reading and the own-use section
    // hides.
    PerformancePane pane(model, {});
    pane.resize(600, 800);
    pane.show();
    settle();
    EXPECT_TRUE(pane.ownUseSection()->isHidden());
    EXPECT_EQ(firstSectionHeader(pane), "Measurement intervals");
    // No disk history and no energy-counter state: neither section shows.
    EXPECT_TRUE(pane.diskHistorySection()->isHidden());
    // Without an energy-counter state, and with disk history not available, both sections stay
    // hidden.
    EXPECT_TRUE(pane.energyCountersSection()->isHidden());
}

TEST(PerformancePane, PickersAndSwitchesWriteThePreferences) {
    // The expected texts below depend on this locale: a narrow no-break space between number and
    // unit.
    LocaleSource::current().setLocale("en_US");
    DashboardModel model;
    model.preferences.setUpdateInterval(3);
    PerformancePane pane(model, {});
    pane.show();
    settle();
    auto* update = static_cast<MenuPicker*>(pane.row("Refresh the panel every")->control());
    // The picker opens on the stored interval, 3, before any pick.
    EXPECT_EQ(update->currentText().toStdString(), "3\u202Fs");
    pick(pane.row("Refresh the panel every"), "10\u202Fs");
    // Picking "10 s" stores the plain number of seconds, 10.
    EXPECT_EQ(model.preferences.updateInterval(), 10);
    EXPECT_EQ(update->currentText().toStdString(), "10\u202Fs");

    // A process switch clicked writes; the hidden CPU's background switch enables "Read every".
    model.preferences.setModules({[] {
                                      // Immediately invoked lambda: a disabled CPU module that
                                      // also keeps no background history.
                                      ModuleSettings s = ModuleSettings::defaults(ModuleKind::cpu);
                                      s.isEnabled = false;
                                      s.keepsBackgroundHistory = false;
                                      return s;
                                  }(),
                                  ModuleSettings::defaults(ModuleKind::memory)});
    // With memory's background history also off, no module keeps any, so "Read every" is disabled.
    model.preferences.update(ModuleKind::memory, [](ModuleSettings& s) { s.keepsBackgroundHistory = false; });
    settle();
    EXPECT_FALSE(pane.row("Read every")->control()->isEnabled());
    // The second argument picks the background-history switch; false, as at the memory click
    // below, picks the processes switch. A disabled CPU module still has one.
    auto* cpuBackground = static_cast<FormSwitch*>(pane.moduleSwitch(ModuleKind::cpu, true));
    ASSERT_NE(cpuBackground, nullptr);
    QTest::mouseClick(cpuBackground, Qt::LeftButton);
    settle();
    EXPECT_TRUE(model.preferences.settings(ModuleKind::cpu).keepsBackgroundHistory);
    EXPECT_TRUE(pane.row("Read every")->control()->isEnabled());
    // Compares with the earlier value so the check holds whatever memory's default is.
    const bool before = model.preferences.settings(ModuleKind::memory).showsProcesses;
    QTest::mouseClick(pane.moduleSwitch(ModuleKind::memory, false), Qt::LeftButton);
    settle();
    EXPECT_NE(model.preferences.settings(ModuleKind::memory).showsProcesses, before);
    // Network is not in the module list, so it gets no switch.
    EXPECT_EQ(pane.moduleSwitch(ModuleKind::network, false), nullptr);
    EXPECT_TRUE(pane.sensorsSection()->isHidden());
}

TEST(PerformancePane, DeleteAsksFirstAndDeletesOnceOnlyWhenConfirmed) {
    DashboardModel model;
    model.diskHistory.setIsAvailable(true);
    model.diskHistory.setIsEnabled(true);
    // A nonzero size, so the delete button starts enabled.
    model.diskHistory.setSize(Size::bytes(123'456));
    Calls calls;
    recordModels(model, calls);
    DiskHistorySection section(model.diskHistory);
    section.show();
    settle();
    QPushButton* button = section.sizeRow()->deleteButton();
    ASSERT_TRUE(button->isEnabled());

    // First round cancels, second confirms; `calls` is never cleared, so the expected count of 1
    // in the second round also proves that cancelling recorded nothing.
    for (const bool deletes : {false, true}) {
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        QMessageBox* dialog = section.confirmation();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(section.model().confirmsDeletion());
        // A second press while it is shown opens no second dialog.
        button->click();
        EXPECT_EQ(section.confirmation(), dialog);
        const auto buttons = dialog->buttons();
        ASSERT_EQ(buttons.size(), 2);
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* candidate : buttons)
            if (candidate->text() == (deletes ? "Delete" : "Cancel")) chosen = candidate;
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(dialog->buttonRole(chosen),
                  deletes ? QMessageBox::DestructiveRole : QMessageBox::RejectRole);
        chosen->click();
        settle();
        EXPECT_FALSE(section.model().confirmsDeletion());
        EXPECT_EQ(calls.count("delete"), deletes ? 1 : 0);
    }

    // The deletion's outcome arrives through the model.
    model.diskHistory.setSize(Size::failed(512));
    settle();
    EXPECT_TRUE(section.sizeRow()->failedNote()->isVisibleTo(&section));
    EXPECT_TRUE(button->isEnabled());
    // Nothing left: the size text says so and delete is disabled.
    model.diskHistory.setSize(Size::nothing());
    settle();
    EXPECT_EQ(section.sizeRow()->sizeText()->text(), "Nothing saved");
    EXPECT_FALSE(button->isEnabled());
}

TEST(PerformancePane, SaveSwitchOnlyAsksAndFollowsTheModel) {
    DashboardModel model;
    model.diskHistory.setIsAvailable(true);
    Calls calls;
    recordModels(model, calls);
    DiskHistorySection section(model.diskHistory);
    section.show();
    settle();
    auto* save = static_cast<FormSwitch*>(section.saveRow()->control());
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    // Clicking only asks; the switch stays off until the model reports it enabled.
    EXPECT_EQ(calls.list, (std::vector<std::string>{"save on"}));
    EXPECT_FALSE(save->isChecked());
    model.diskHistory.setIsEnabled(true);
    settle();
    EXPECT_TRUE(save->isChecked());

    // Unusable storage disables the save switch and the keep row and shows the unavailable block.
    model.diskHistory.setIsStorageUsable(false);
    model.diskHistory.setIsEnabled(false);
    settle();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(section.unavailableBlock()->isVisibleTo(&section));
    EXPECT_FALSE(section.keepRow()->control()->isEnabled());
}

TEST(PerformancePane, ExactPowerFollowsTheHelpersState) {
    DashboardModel model;
    Calls calls;
    recordModels(model, calls);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The layout gives the window ownership of the section; the reference below is only for
    // convenience.
    auto* owned = new EnergyCountersSection(model.energyCounters);
    layout->addWidget(owned);
    EnergyCountersSection& section = *owned;
    window.show();
    settle();
    // Without an energy-counter state the section stays hidden.
    EXPECT_FALSE(section.isVisible());

    model.energyCounters.setState(State::requiresApproval());
    settle();
    ASSERT_TRUE(section.isVisible());
    auto* control = static_cast<FormSwitch*>(section.switchRow()->control());
    // Waiting for approval shows the switch as on.
    EXPECT_TRUE(control->isChecked());
    QPushButton* approve = section.statusRow()->button();
    ASSERT_TRUE(approve->isVisibleTo(&section));
    approve->click();
    approve->click();
    // Each click calls openSystemSettings; repeated clicks are not collapsed.
    EXPECT_EQ(calls.count("approve"), 2);

    model.energyCounters.setState(State::active());
    settle();
    EXPECT_FALSE(approve->isVisibleTo(&section));
    QTest::mouseClick(control, Qt::LeftButton);
    settle();
    EXPECT_EQ(calls.count("energy off"), 1);
    // The switch follows only the model's state, not the click.
    EXPECT_TRUE(control->isChecked());  // until the application reports otherwise
    model.energyCounters.setState(State::off());
    settle();
    EXPECT_FALSE(control->isChecked());
    // Once off, the status row hides.
    EXPECT_FALSE(section.statusRow()->isVisibleTo(&section));

    model.energyCounters.setState(State::requiresDeveloperID());
    settle();
    EXPECT_FALSE(control->isChecked());
    // requiresDeveloperID leaves the switch off and disabled.
    EXPECT_FALSE(control->isEnabled());

    // No energy counters on this machine: no switch, one line that says so.
    model.energyCounters.setState(State::unavailable(State::Unavailable::unsupportedSystem));
    settle();
    EXPECT_FALSE(control->isVisibleTo(&section));
    EXPECT_TRUE(section.statusRow()->isVisibleTo(&section));
    // Unsupported system: the switch hides and the status row shows without its detail.
    EXPECT_FALSE(section.statusRow()->detail()->isVisibleTo(&section));

    model.energyCounters.setState(State::active());
    settle();
    // Going back to active brings the switch back.
    EXPECT_TRUE(control->isVisibleTo(&section));
}

TEST(PerformancePane, NotesKeepTheirFullHeightAtEveryWidth) {
    DashboardModel model;
    model.diskHistory.setIsAvailable(true);
    // Paused energy counters together with a reading show more notes.
    model.energyCounters.setState(State::paused());
    VNActions actions;
    actions.readOwnCPUUse = [] { return std::optional(OwnCPUUseState::average(0.5, 7200)); };
    PerformancePane pane(model, actions);
    for (const int width : {360, 520, 720}) {
        pane.resize(width, 600);
        pane.show();
        settle();
        int wrapped = 0;
        for (const QWidget* widget : pane.form()->column()->findChildren<QWidget*>()) {
            // FormText has no meta-object of its own: findChildren<FormText*> would match every widget.
            const auto* note = dynamic_cast<const FormText*>(widget);
            // Skips notes that are hidden, that never wrap, or that have no width yet.
            if (note == nullptr || !note->isVisibleTo(&pane) || !note->wraps() || note->width() <= 0)
                continue;
            // One pixel of slack for rounding; a shorter note would clip its last line.
            EXPECT_GE(note->height() + 1, note->heightForWidth(note->width()))
                << width << ": " << note->text();
            if (note->lines(note->width()).size() > 1) ++wrapped;
        }
        // More than five notes must wrap at every width, so the height check covers real
        // multi-line notes.
        EXPECT_GT(wrapped, 5) << width;
    }
}

}  // namespace performance_pane_tests
}  // namespace varnel
