// The settings window offscreen: one window, brought forward on the page asked for when open, fresh
// and centred after a close (centred already when it shows), titled after its page, in the
// appearance of the preferences.
#include "App/Windows/SettingsWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <vector>

#include "App/TestSupport/WindowTestSupport.h"
#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SettingsSidebar.h"

namespace varnel {
namespace settings_window_controller_tests {

/// Whether the window is 720 wide, at least 520 high (as high as its page needs, within the screen)
/// and its frame is centred on the screen.
bool centred(const QWidget& window) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    return window.width() == 720 && window.height() >= 520 && window.height() <= screen.height() &&
           window.frameGeometry().center() == screen.center();
}

/// The frame of each settings window at the moment it is shown: where it comes on screen.
class ShownFrames final : public QObject {
public:
    ShownFrames() { qApp->installEventFilter(this); }
    ~ShownFrames() override { qApp->removeEventFilter(this); }
    std::vector<QRect> frames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (const auto* window = dynamic_cast<SettingsWindow*>(watched))
                frames.push_back(window->frameGeometry());
        return false;
    }
};

TEST(SettingsWindowController, ReopeningShowsThePageAskedForAndAfterACloseBuildsAFreshCentredWindow) {
    testing::ensureApplication();
    ShownFrames shown;
    PreviewRenderer renderer;
    DashboardModel model;
    VNActions actions;
    SettingsWindowController settings(renderer.renderer());
    int closes = 0;
    settings.onClose = [&] { ++closes; };

    settings.open(model, PreferencesPane::general(), actions);
    SettingsWindow* first = settings.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("General — Varnel Zuvuz"));
    EXPECT_TRUE(centred(*first));
    // Shown where it stays: placed only after showing, it would flash in the screen's corner.
    ASSERT_EQ(shown.frames.size(), 1U);
    EXPECT_EQ(shown.frames[0], first->frameGeometry());
    EXPECT_EQ(first->view().windowModel().selection(), PreferencesPane::general());
    model.cpu.setUser(0.5);  // a live figure reaches only a window opened later
    EXPECT_EQ(first->view().windowModel().previewData().cpu.user(), 0);
    first->move(10, 10);

    // Asked for another page while open: the same window, where it was, on that page and titled so.
    settings.open(model, PreferencesPane::performance(), actions);
    EXPECT_EQ(settings.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), QPoint(10, 10));
    testing::processEvents();
    EXPECT_EQ(first->view().pagePane(), PreferencesPane::performance());
    EXPECT_EQ(first->view().sidebar()->rowAt(first->view().sidebar()->currentRow())->title, "Performance");
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Performance — Varnel Zuvuz"));
    settings.open(model, PreferencesPane::module(ModuleKind::weather), actions);
    testing::processEvents();
    EXPECT_EQ(first->view().pagePane(), PreferencesPane::module(ModuleKind::weather));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Weather — Varnel Zuvuz"));

    first->close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(settings.window(), nullptr);
    testing::processEvents();
    EXPECT_EQ(closes, 1);

    settings.open(model, PreferencesPane::performance(), actions);
    ASSERT_NE(settings.window(), nullptr);
    EXPECT_EQ(settings.window()->pane(), PreferencesPane::performance());
    EXPECT_EQ(settings.window()->windowTitle(), QStringLiteral("Performance — Varnel Zuvuz"));
    // A fresh view with its own preview copy, the sidebar on the opener's page.
    EXPECT_EQ(settings.window()->view().windowModel().previewData().cpu.user(), 0.5);
    EXPECT_EQ(
        settings.window()->view().sidebar()->rowAt(settings.window()->view().sidebar()->currentRow())->title,
        "Performance");
    EXPECT_TRUE(centred(*settings.window()));
    ASSERT_EQ(shown.frames.size(), 2U);
    EXPECT_EQ(shown.frames[1], settings.window()->frameGeometry());
    settings.window()->close();
    EXPECT_EQ(closes, 2);
    testing::processEvents();
}

TEST(SettingsWindowController, TheAppearanceOfThePreferencesAtOpening) {
    testing::ensureApplication();
    PreviewRenderer renderer;
    DashboardModel model;
    SettingsWindowController settings(renderer.renderer());
    model.preferences.setAppearance(AppearancePreference::dark);
    settings.open(model, PreferencesPane::about(), {});
    EXPECT_EQ(settings.window()->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    model.preferences.setAppearance(AppearancePreference::system);  // a shown window keeps its appearance
    settings.open(model, PreferencesPane::about(), {});
    EXPECT_EQ(settings.window()->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    settings.window()->close();
    settings.open(model, PreferencesPane::about(), {});
    EXPECT_EQ(settings.window()->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
    settings.window()->close();
    testing::processEvents();
}

}  // namespace settings_window_controller_tests
}  // namespace varnel
