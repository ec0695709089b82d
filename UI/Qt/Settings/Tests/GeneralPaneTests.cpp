// The General page and its updates section: what each control writes, what is enabled when, the
// re-enable note, the one line of explanation or problem, and the footer only in a build with updates.
// Pictures of the page, light and dark, are left for review (VARNEL_SETTINGS_PICTURES).
#include "UI/Qt/Settings/GeneralPane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <tuple>
#include <vector>
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"
#include "UI/Qt/Settings/UpdatesSettingsSection.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace general_pane_tests {

using Frequency = UpdatesViewModel::Frequency;
using Check = UpdatesViewModel::ManualCheck;

// Four turns of the event loop let posted layout requests and model-driven refreshes reach the
// pane before anything is read.
void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

// The static cast holds only for rows whose control is a FormSwitch; the tests use it only on
// toggle rows.
FormSwitch* switchOf(FormRow* row) { return static_cast<FormSwitch*>(row->control()); }

// Builds a pane over fresh preference and update models. It counts quit calls and records every
// settings triple the pane hands to changeSettings.
struct Fixture {
    PreferencesViewModel prefs;
    UpdatesViewModel updates;
    int quits = 0;
    // Each tuple holds, in order, the checks flag, the frequency and the downloads flag, as
    // changeSettings receives them.
    std::vector<std::tuple<bool, Frequency, bool>> settings;
    std::unique_ptr<GeneralPane> pane;

    // The default domain builds the pane with updates available. Passing nullopt builds it as in a
    // build without updates.
    explicit Fixture(std::optional<std::string> domain = "updates.varnel.example") {
        // Only changeSettings is supplied; the other update actions are left at their defaults.
        updates.setActions({.changeSettings = [this](bool checks, Frequency frequency, bool downloads) {
            settings.emplace_back(checks, frequency, downloads);
        }});
        VNActions actions;
        actions.quit = [this] { ++quits; };
        pane = std::make_unique<GeneralPane>(prefs, updates, actions, std::move(domain));
        // The 520 by 900 size gives the whole page room to lay out.
        pane->resize(520, 900);
    }
};

TEST(GeneralPane, TheControlsWriteThePreferences) {
    Fixture f;
    // Index 2 of the theme picker writes the dark appearance.
    static_cast<SegmentedPicker*>(f.pane->themeRow()->control())->choose(2);
    EXPECT_EQ(f.prefs.appearance(), AppearancePreference::dark);
    auto* units = static_cast<MenuPicker*>(f.pane->networkSpeedRow()->control());
    EXPECT_EQ(units->titles(), (std::vector<std::string>{"Bytes (MB/s)", "Bits (Mbit/s)"}));
    // The index is set first so the picker shows the choice. The activated signal, as a user's
    // pick would emit, then writes the preference.
    units->setCurrentIndex(1);
    Q_EMIT units->activated(1);
    EXPECT_EQ(f.prefs.networkUnit(), NetworkUnit::bits);
    switchOf(f.pane->openAtLoginRow())->click();
    EXPECT_TRUE(f.prefs.launchAtLogin());
    f.pane->quitButton()->click();
    EXPECT_EQ(f.quits, 1);
    // The theme, the unit, the login switch and Quit all leave changeSettings uncalled.
    EXPECT_TRUE(f.settings.empty());  // none of these touches the update settings
}

TEST(GeneralPane, TheReenableNoteOnlyWhileNeededAndOff) {
    // Each tuple reads: launch at login on, needs re-enabling, note shown. The note shows only
    // when re-enabling is needed and the switch is off.
    const std::vector<std::tuple<bool, bool, bool>> cases{
        {false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const auto& [on, needs, shown] : cases) {
        EXPECT_EQ(GeneralPane::showsReenableNote(on, needs), shown);
    }
    Fixture f;
    // The model change reaches the pane only after the event loop has run.
    f.prefs.setLaunchAtLoginNeedsReenabling(true);
    settle();
    ASSERT_NE(f.pane->reenableNote(), nullptr);
    EXPECT_FALSE(f.pane->reenableNote()->isHidden());
    EXPECT_EQ(f.pane->reenableNote()->parentWidget(), f.pane->openAtLoginRow()) << "the toggle's second line";
    // Turning the switch on clears the needs-re-enabling flag, and the note hides.
    switchOf(f.pane->openAtLoginRow())->click();
    settle();
    EXPECT_TRUE(f.prefs.launchAtLogin());
    EXPECT_FALSE(f.prefs.launchAtLoginNeedsReenabling());
    EXPECT_TRUE(f.pane->reenableNote()->isHidden());
}

TEST(UpdatesSettingsSection, EachControlHandsAllThreeSettingsAndTheDisabledStates) {
    Fixture f;
    UpdatesSettingsSection* section = f.pane->updates();
    // With automatic checks off, the frequency and downloads controls are disabled.
    EXPECT_FALSE(section->frequencyRow()->control()->isEnabled());
    EXPECT_FALSE(section->downloadsRow()->control()->isEnabled());
    EXPECT_TRUE(switchOf(section->downloadsRow())->isChecked());  // disabled, still showing its value

    // Each control change hands all three settings at once. Turning checks on sends daily with
    // downloads on, index 2 sends monthly, and the downloads switch then sends downloads off.
    switchOf(section->checksRow())->click();
    settle();
    EXPECT_TRUE(section->frequencyRow()->control()->isEnabled());
    EXPECT_TRUE(section->downloadsRow()->control()->isEnabled());
    auto* frequency = static_cast<MenuPicker*>(section->frequencyRow()->control());
    EXPECT_EQ(frequency->titles(), (std::vector<std::string>{"Daily", "Weekly", "Monthly"}));
    frequency->setCurrentIndex(2);
    Q_EMIT frequency->activated(2);
    switchOf(section->downloadsRow())->click();
    settle();
    const std::vector<std::tuple<bool, Frequency, bool>> expected{
        {true, Frequency::daily, true}, {true, Frequency::monthly, true}, {true, Frequency::monthly, false}};
    EXPECT_EQ(f.settings, expected);  // a refresh of the page hands nothing on
}

TEST(UpdatesSettingsSection, TheVersionTheLastCheckAndTheOneLine) {
    Fixture f;
    UpdatesSettingsSection* section = f.pane->updates();
    f.updates.setCurrentVersion("2.1");
    // A busy check disables Check Now. The status line then explains the running check in place of
    // the recorded no-connection problem.
    f.updates.setManualCheck(Check::busy);
    f.updates.setLastProblem(UpdatesViewModel::Problem::noConnection);
    settle();
    EXPECT_EQ(section->versionLine()->text(), "Version 2.1");
    // No last check has been set, so the line reads as never checked.
    EXPECT_EQ(section->lastCheckLine()->text(), "Not checked yet");
    EXPECT_FALSE(section->checkNowButton()->isEnabled());
    EXPECT_EQ(section->statusLine()->text(), "Varnel is already checking for or downloading an update.");

    // Once the check is no longer busy, the recorded problem fills the status line and the line's
    // container is shown.
    f.updates.setManualCheck(Check::available);
    f.updates.setChecksAutomatically(true);
    settle();
    EXPECT_TRUE(section->checkNowButton()->isEnabled());
    EXPECT_EQ(section->statusLine()->text(),
              "Couldn\u2019t check for updates. There\u2019s no internet connection. "
              "Varnel will try again later.");
    EXPECT_FALSE(section->statusLine()->parentWidget()->isHidden());

    // With no problem and no check running, the status line's container hides.
    f.updates.setLastProblem(std::nullopt);
    settle();
    EXPECT_TRUE(section->statusLine()->parentWidget()->isHidden());
    int checks = 0;
    // The actions are copied and only checkNow is replaced, so changeSettings stays wired when
    // they are set back.
    UpdatesViewModel::Actions actions = f.updates.actions();
    actions.checkNow = [&] { ++checks; };
    f.updates.setActions(std::move(actions));
    section->checkNowButton()->click();
    EXPECT_EQ(checks, 1);
}

TEST(UpdatesSettingsSection, TheFooterNamesTheServerOnlyInABuildWithUpdates) {
    Fixture with;
    ASSERT_EQ(with.pane->updates()->section()->footerNotes().size(), 1u);
    // rfind with a start of 0 returns 0 only when the footer text begins with the connect sentence
    // naming the domain.
    EXPECT_EQ(with.pane->updates()->section()->footerNotes()[0]->text().rfind(
                  "Connects to updates.varnel.example. ", 0),
              0u);
    Fixture without(std::nullopt);
    // Without a domain there is no footer. The status line says updates are unavailable.
    EXPECT_TRUE(without.pane->updates()->section()->footerNotes().empty());
    EXPECT_EQ(without.pane->updates()->statusLine()->text(), "Updates aren\u2019t available in this build.");
    // What can't work is not shown; the version and the one sentence stay.
    UpdatesSettingsSection* section = without.pane->updates();
    // Without a domain, the checks, frequency and downloads rows and Check Now are all hidden.
    for (QWidget* control :
         std::initializer_list<QWidget*>{section->checksRow(), section->frequencyRow(),
                                         section->downloadsRow(), section->checkNowButton()})
        EXPECT_TRUE(control->isHidden());
    EXPECT_FALSE(section->versionLine()->isHidden());
    EXPECT_TRUE(section->lastCheckLine()->isHidden()) << "no check ever comes";
    EXPECT_FALSE(section->statusLine()->parentWidget()->isHidden());
    // The pane built with a domain keeps these controls visible, so the hiding above comes only
    // from the missing domain.
    EXPECT_FALSE(with.pane->updates()->checksRow()->isHidden());
    EXPECT_FALSE(with.pane->updates()->checkNowButton()->isHidden());
}

TEST(GeneralPane, PicturesLightAndDark) {
    // The macro names the output folder at build time. mkpath creates any missing parents and also
    // succeeds when the folder already exists.
    const QString folder = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(folder));
    PreviewRenderer renderer;
    struct Case {
        const char* name;
        std::optional<std::string> domain;
        bool problem;
        bool reenable;
    };
    // Three pages are drawn: one showing a server problem, one showing the re-enable note, and one
    // with no update domain.
    for (const Case& c : {Case{"general-problem", "updates.varnel.example", true, false},
                          Case{"general-reenable", "updates.varnel.example", false, true},
                          Case{"general-no-feed", std::nullopt, false, false}}) {
        for (const bool dark : {false, true}) {
            // A fresh model for each picture keeps one case's state from leaking into the next.
            DashboardModel model;
            samples::fillRunningMachine(model);
            model.updates.setCurrentVersion("2.1");
            if (c.domain) {
                model.updates.setManualCheck(Check::available);
                model.updates.setChecksAutomatically(true);
                // A fixed timestamp makes the last-check line read the same on every run.
                model.updates.setLastCheck(Date(std::chrono::seconds(1'700'000'000)));
            }
            if (c.problem) model.updates.setLastProblem(UpdatesViewModel::Problem::serverNotResponding);
            model.preferences.setLaunchAtLoginNeedsReenabling(c.reenable);
            PreferencesView view(model, PreferencesPane::general(), renderer.renderer(), {},
                                 SettingsPageBuilders::standard(c.domain));
            view.setAppearancePreference(dark ? AppearancePreference::dark : AppearancePreference::light);
            view.resize(720, 1000);
            view.show();
            settle();
            auto* pane = dynamic_cast<GeneralPane*>(view.page());
            ASSERT_NE(pane, nullptr);
            // "Quit Varnel" at the trailing edge of the form, below the updates section.
            QPushButton* quit = pane->quitButton();
            EXPECT_TRUE(quit->isVisibleTo(&view));
            EXPECT_FALSE(quit->visibleRegion().isEmpty());  // not clipped away by its card
            // The right edge of Quit must lie within 60 pixels of the view's 720-pixel right edge,
            // that is, at the trailing side.
            EXPECT_GT(quit->mapTo(&view, QPoint(quit->width(), 0)).x(), 720 - 60);
            // The top of Quit must lie below the bottom edge of the updates section.
            EXPECT_GT(quit->mapTo(&view, QPoint(0, 0)).y(),
                      pane->updates()->mapTo(&view, QPoint(0, pane->updates()->height())).y());
            const QString file = folder + QStringLiteral("/%1-%2.png").arg(c.name, dark ? "dark" : "light");
            // grab renders the view into a pixmap, and save fails if the file cannot be written.
            EXPECT_TRUE(view.grab().toImage().save(file)) << file.toStdString();
        }
    }
}

}  // namespace general_pane_tests
}  // namespace varnel
