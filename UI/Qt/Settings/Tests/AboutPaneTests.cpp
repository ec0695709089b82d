// The About page as a user drives it: the version copies "Varnel Zuvuz …", the website link opens
// its address, the update check follows its inputs, the two sheets open one at a time with the
// notices or the privacy items, and its pictures, light and dark, are left for review in the
// folder the tests name (VARNEL_SETTINGS_PICTURES).
#include "UI/Qt/Settings/AboutPane.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "Foundation/ManualExecutor.h"
#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Dropdown/CopyableValue.h"
#include "UI/Qt/Settings/FormLink.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/LicensesSheet.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/PrivacySheet.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Values/Clipboard.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace about_pane_tests {

// Keeps the last text it was given in memory, so a test can read back what a copy put there.
class HeldClipboard final : public Clipboard {
public:
    std::optional<std::string> held;
    void setText(std::string_view text) override { held = std::string(text); }
    std::optional<std::string> text() const override { return held; }
};

// The version's confirmation timers, run out when the test ends so no task is left behind.
struct Timers {
    ManualExecutor executor;
    // Fires each pending timer in turn and runs the tasks it releases, until none is left, then
    // runs whatever remains queued. Each test declares this after the clipboard, so it is
    // destroyed first and runs these tasks while the clipboard still exists.
    ~Timers() {
        while (executor.advanceToNextTimer())
            executor.runUntilIdle();
        executor.runUntilIdle();
    }
};

// Members are initialised in declaration order, which matters here: the renderer exists before
// `context` takes `renderer.renderer()`, and the window exists before `bar` reads its preview
// data.
struct Page {
    explicit Page(DashboardModel& model)
        : window(model, PreferencesPane::about()),
          bar(window.previewData()),
          context{window, renderer.renderer(), bar, {}, false} {}
    PreviewRenderer renderer;
    PreferencesWindowModel window;
    BarRoundAdapter bar;
    SettingsPageContext context;
};

// Four turns of the event loop let updates posted after a model change reach the page's widgets
// before a test checks them.
void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

// Version "2.1" with build "340" is what makes the version row read "2.1 (340)". `openLink`
// records addresses instead of opening them, and a feed is on so the Updates row is present. The
// clipboard, executor and `opened` are held by pointer or reference and must outlive the pane.
AboutPaneInputs inputs(HeldClipboard& clipboard, Executor& executor, std::vector<std::string>& opened) {
    AboutPaneInputs made;
    made.info = appInfo("2.1", "340");
    made.credit = "Varnel Zuvuz";
    made.addresses = {"https://example.org/varnel", "https://example.org/es/varnel"};
    made.bundleFolder = std::filesystem::path(VARNEL_SOURCE_ROOT);
    made.clipboard = &clipboard;
    made.executor = &executor;
    made.openLink = [&opened](const std::string& address) { opened.push_back(address); };
    made.updates.hasFeed = true;
    return made;
}

/// The texts of the page's rows.
std::vector<std::string> texts(QWidget& pane) {
    std::vector<std::string> found;
    // FormText has no meta-object of its own: findChildren<FormText*> would match every widget.
    for (const QWidget* widget : pane.findChildren<QWidget*>())
        if (const auto* text = dynamic_cast<const FormText*>(widget)) found.push_back(text->text());
    return found;
}

// Returns the first push button whose text matches exactly, or null when there is none.
QPushButton* button(QWidget& pane, const QString& text) {
    for (QPushButton* found : pane.findChildren<QPushButton*>())
        if (found->text() == text) return found;
    return nullptr;
}

TEST(AboutPane, VersionCopiesAndTheLinkOpens) {
    DashboardModel model;
    Page page(model);
    HeldClipboard clipboard;
    Timers timers;
    Executor& executor = timers.executor;
    std::vector<std::string> opened;
    AboutPane pane(inputs(clipboard, executor, opened), page.context);
    // Checks that the version row is the copyable kind, whose copy adds the credit before the
    // version.
    auto* version = dynamic_cast<CopyableValue*>(pane.versionValue());
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->content().text, "2.1 (340)");
    version->copy();
    EXPECT_EQ(clipboard.held, "Varnel Zuvuz 2.1 (340)");
    pane.websiteLink()->click();
    ASSERT_EQ(opened.size(), 1u);
    // Either configured address is accepted, since the test does not fix which one the link uses.
    EXPECT_TRUE(opened[0].starts_with("https://example.org/")) << opened[0];
    EXPECT_EQ(pane.websiteLink()->cursor().shape(), Qt::PointingHandCursor);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(pane.websiteLink());
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::Link);
    // The link is announced by its host name alone, not by the full address.
    EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(), "example.org");

    AboutPaneInputs noVersion = inputs(clipboard, executor, opened);
    // An empty version, even with a build number, leaves out the version row entirely.
    noVersion.info = appInfo("", "340");
    AboutPane bare(std::move(noVersion), page.context);
    EXPECT_EQ(bare.versionValue(), nullptr) << "no version row without a version";
}

TEST(AboutPane, RowsWithoutATrueValueAreLeftOut) {
    DashboardModel model;
    Page page(model);
    HeldClipboard clipboard;
    Timers timers;
    std::vector<std::string> opened;
    // A build that names no author, no web page and no update feed.
    AboutPaneInputs made = inputs(clipboard, timers.executor, opened);
    made.credit.clear();
    made.addresses = {};
    made.updates.hasFeed = false;
    AboutPane bare(std::move(made), page.context);
    EXPECT_EQ(bare.websiteLink(), nullptr);
    EXPECT_EQ(bare.checkButton(), nullptr);
    EXPECT_EQ(button(bare, "Check for Updates…"), nullptr);
    const std::vector<std::string> shown = texts(bare);
    for (const char* row : {"Made by", "Website", "Updates"})
        EXPECT_EQ(std::count(shown.begin(), shown.end(), row), 0) << row;
    // The licences row does not depend on any input, so it stays, exactly once.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Third-party software"), 1);

    AboutPane full(inputs(clipboard, timers.executor, opened), page.context);
    const std::vector<std::string> all = texts(full);
    for (const char* row : {"Made by", "Website", "Updates"})
        EXPECT_EQ(std::count(all.begin(), all.end(), row), 1) << row;
}

TEST(AboutPane, TheUpdatesRowFollowsTheManualCheck) {
    using Check = UpdatesViewModel::ManualCheck;
    DashboardModel model;
    Page page(model);
    HeldClipboard clipboard;
    Timers timers;
    Executor& executor = timers.executor;
    std::vector<std::string> opened;
    int checks = 0;
    model.updates.setActions({.checkNow = [&checks] { ++checks; }});
    AboutPane pane(inputs(clipboard, executor, opened), page.context);
    QPushButton* check = button(pane, "Check for Updates…");
    ASSERT_EQ(check, pane.checkButton());
    const struct {
        Check state;
        // A state that shows a detail disables the button; `available` appears twice so the test
        // also sees the detail hide again after `notInstallable`.
        const char* detail;  // none: hidden, and the button enabled
    } cases[] = {
        {Check::unavailable, "Updates aren\u2019t available in this build."},
        {Check::available, nullptr},
        {Check::busy, "Varnel is already checking for or downloading an update."},
        {Check::notInstallable, "Move Varnel Zuvuz to the Applications folder to update it."},
        {Check::available, nullptr},
    };
    for (const auto& c : cases) {
        model.updates.setManualCheck(c.state);
        settle();
        // The state is streamed as a number to identify which case failed.
        EXPECT_EQ(check->isEnabled(), c.detail == nullptr) << static_cast<int>(c.state);
        EXPECT_EQ(pane.updatesDetail()->isHidden(), c.detail == nullptr);
        if (c.detail != nullptr) {
            EXPECT_EQ(pane.updatesDetail()->text(), c.detail);
        }
    }
    // The last case leaves the check available, so this click reaches `checkNow` exactly once.
    check->click();
    EXPECT_EQ(checks, 1);
}

TEST(AboutPane, AnOpenPrivacySheetFollowsTheSettings) {
    DashboardModel model;
    Page page(model);
    HeldClipboard clipboard;
    Timers timers;
    Executor& executor = timers.executor;
    std::vector<std::string> opened;
    AboutPaneInputs made = inputs(clipboard, executor, opened);
    // Sets an update host, which the third privacy item's detail is expected to name.
    made.updates = {"updates.example.org", true};
    AboutPane pane(std::move(made), page.context);
    pane.show();
    pane.open(AboutPane::Sheet::privacy);
    auto* privacy = dynamic_cast<PrivacySheet*>(pane.sheet());
    ASSERT_NE(privacy, nullptr);
    const auto states = [&] {
        std::vector<std::string> out;
        for (const PrivacySummary::Item& item : privacy->items())
            out.push_back(item.state);
        return out;
    };
    // With a feed there are three items; by default both preferences are off and update checks
    // happen only on request.
    EXPECT_EQ(states(), (std::vector<std::string>{"Off", "Off", "Only when you ask"}));
    model.preferences.setLookUpPublicAddress(true);
    model.updates.setChecksAutomatically(true);
    settle();
    // The open sheet follows both preference changes without being reopened.
    EXPECT_EQ(states(), (std::vector<std::string>{"On", "Off", "Automatic"}));
    EXPECT_NE(privacy->items()[2].detail.find("updates.example.org"), std::string::npos);
}

TEST(AboutPane, SheetsOpenOneAtATimeAndReturnClosesThem) {
    DashboardModel model;
    Page page(model);
    HeldClipboard clipboard;
    Timers timers;
    Executor& executor = timers.executor;
    std::vector<std::string> opened;
    // Run without and with a feed: the privacy sheet lists two items without one and three with
    // one.
    for (const bool hasFeed : {false, true}) {
        AboutPaneInputs made = inputs(clipboard, executor, opened);
        made.updates.hasFeed = hasFeed;
        made.updates.host = "updates.example.org";
        AboutPane pane(std::move(made), page.context);
        pane.show();
        button(pane, "View Licenses…")->click();
        settle();
        auto* licenses = dynamic_cast<LicensesSheet*>(pane.sheet());
        ASSERT_NE(licenses, nullptr);
        // The licences sheet is expected to have finished loading after the settle above.
        EXPECT_TRUE(licenses->isLoaded());
        button(pane, "What Leaves This Computer…")->click();
        settle();
        auto* privacy = dynamic_cast<PrivacySheet*>(pane.sheet());
        ASSERT_NE(privacy, nullptr) << "the privacy sheet replaces the licences sheet";
        EXPECT_EQ(privacy->items().size(), hasFeed ? 3u : 2u);
        // Return pressed inside the privacy sheet must close it and leave the pane with no sheet.
        QTest::keyClick(privacy, Qt::Key_Return);
        settle();
        EXPECT_EQ(pane.sheet(), nullptr) << "Return closes the sheet";
    }
}

TEST(AboutPane, Pictures) {
    const QString pictures = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    // The folder named by VARNEL_SETTINGS_PICTURES is created if missing; the test stops if that
    // fails.
    ASSERT_TRUE(QDir().mkpath(pictures));
    DashboardModel model;
    Page page(model);
    HeldClipboard clipboard;
    Timers timers;
    Executor& executor = timers.executor;
    std::vector<std::string> opened;
    for (const bool dark : {false, true}) {
        AboutPaneInputs made = inputs(clipboard, executor, opened);
        made.icon = std::filesystem::path(VARNEL_SOURCE_ROOT) / "Resources/Desktop/icons/256.png";
        AboutPane pane(std::move(made), page.context);
        pane.resize(560, 620);
        // Each appearance gets a fresh pane, so the light and dark pictures never share any state.
        applyAppearance(pane, dark ? AppearancePreference::dark : AppearancePreference::light);
        pane.show();
        settle();
        const QString file = pictures + QStringLiteral("/about-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(pane.grab().toImage().save(file)) << file.toStdString();
        // The sheets are windows of their own, yet they take the page's light or dark.
        const std::pair<AboutPane::Sheet, QString> sheets[] = {{AboutPane::Sheet::licenses, "licenses"},
                                                               {AboutPane::Sheet::privacy, "privacy"}};
        for (const auto& [shown, name] : sheets) {
            pane.open(shown);
            settle();
            ASSERT_NE(pane.sheet(), nullptr);
            // A window lightness below 128 counts as dark, and it must match the appearance
            // applied to the pane.
            EXPECT_EQ(pane.sheet()->palette().color(QPalette::Window).lightness() < 128, dark)
                << name.toStdString();
            const QString sheet =
                pictures + QStringLiteral("/about-%1-sheet-%2.png").arg(name, dark ? "dark" : "light");
            EXPECT_TRUE(pane.sheet()->grab().toImage().save(sheet)) << sheet.toStdString();
        }
    }
}

}  // namespace about_pane_tests
}  // namespace varnel
