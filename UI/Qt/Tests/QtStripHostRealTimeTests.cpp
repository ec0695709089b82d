#include "UI/Qt/QtStripHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <thread>

#include "UI/Qt/PopoverWindow.h"
#include "UI/Qt/QtMainExecutor.h"

namespace varnel {
namespace qt_strip_host_real_time_tests {

using namespace std::chrono_literals;

Bitmap filled(double width, std::uint32_t argb) {
    Bitmap bitmap = *Bitmap::make(Size{width, 22}, 2);
    auto* pixels = reinterpret_cast<std::uint32_t*>(bitmap.bytes());
    for (int i = 0; i < bitmap.width() * bitmap.height(); ++i)
        pixels[i] = argb;
    return bitmap;
}

// A click: press and release in place. A Control-click is told from a Control-drag on release.
void press(QWidget& window, double x, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
    // A mouse of the test's own: Qt's default device would outlive the application at exit.
    const QPointingDevice mouse("test mouse", 1, QInputDevice::DeviceType::Mouse,
                                QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1,
                                3);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(x, 10), window.mapToGlobal(QPointF(x, 10)), button,
                     button, modifiers, &mouse);
    QCoreApplication::sendEvent(&window, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(x, 10), window.mapToGlobal(QPointF(x, 10)), button,
                   Qt::NoButton, modifiers, &mouse);
    QCoreApplication::sendEvent(&window, &up);
}

TEST(PopoverWindow, HangsBelowItsRectangleAndStandsAboveOneLowOnTheScreen) {
    const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
    PopoverWindow window;
    window.setContentSize(Size{340, 300});
    const int tall = 300 + PopoverWindow::arrowHeight;
    struct Case {
        const char* name;
        Rect rect;
        bool above;
        int top;
    };
    const double low = usable.bottom() + 1 - 4;  // a click in a panel along the bottom edge
    for (const Case& c : {
             Case{"an item at the top", Rect{400, static_cast<double>(usable.top()), 40, 24}, false,
                  usable.top() + 24},
             Case{"a point low on the screen", Rect{400, low, 40, 0}, true, int(low) - tall},
             Case{"the bottom edge at the left end",
                  Rect{static_cast<double>(usable.left()), usable.bottom() + 1.0, 0, 0}, true,
                  usable.bottom() + 1 - tall},
         }) {
        SCOPED_TRACE(c.name);
        window.showRelativeTo(c.rect);
        EXPECT_EQ(window.isAbove(), c.above);
        EXPECT_EQ(window.geometry().top(), c.top);
        EXPECT_EQ(window.geometry().height(), tall);
        // On the screen, level with the anchor where the screen allows.
        EXPECT_TRUE(usable.contains(window.geometry()))
            << window.geometry().x() << "," << window.geometry().y();
        if (c.rect.x > 200) {
            EXPECT_EQ(window.geometry().center().x(), std::lround(c.rect.center().x) - 1);
        }
        // The card is drawn where the arrow is not: at the top when the arrow points down.
        const QImage shown = window.grab().toImage();
        const int clearRow = c.above ? tall - 2 : 1;
        const int cardRow = c.above ? 2 : tall - PopoverWindow::arrowHeight / 2 - 20;
        EXPECT_EQ(qAlpha(shown.pixel(200, clearRow)), 0);
        EXPECT_GT(qAlpha(shown.pixel(200, cardRow)), 200);
        window.requestClose();
    }
}

TEST(PopoverWindow, ATallWindowBelowItsItemMovesUpToStayOnTheScreen) {
    // Hung from a point some way below the top (a panel's item placed from a click), a window nearly
    // as tall as the screen would run past its bottom: it moves up, never over the top edge.
    const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
    PopoverWindow window;
    window.setContentSize(Size{340, double(usable.height() - 40 - PopoverWindow::arrowHeight)});
    window.showRelativeTo(Rect{400, usable.top() + 80.0, 22, 0});
    EXPECT_FALSE(window.isAbove());
    EXPECT_TRUE(usable.contains(window.geometry()))
        << window.geometry().y() << "+" << window.geometry().height();
    EXPECT_EQ(window.geometry().bottom(), usable.bottom());
    window.requestClose();
}

TEST(PopoverWindow, GoesBackWhereItWasPlacedWhenMovedByTheWindowManagerAFewTimes) {
    const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
    PopoverWindow window;
    window.setContentSize(Size{340, 300});
    // The window manager's moves, as the platform reports them (openbox put a dropdown in the
    // screen's top left corner, over a panel at the top).
    const auto moveFromOutside = [&](QPoint to) {
        window.windowHandle()->setFramePosition(to);
        QCoreApplication::processEvents();
    };
    // Turns of the event loop until the window stands at `at`; a safety net of two seconds.
    const auto standsAt = [&](QPoint at) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (window.pos() == at) loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        return window.pos() == at;
    };
    const QPoint corner = usable.topLeft() - QPoint(0, 24);
    window.showRelativeTo(Rect{400, static_cast<double>(usable.top()), 40, 24});
    const QPoint placed = window.pos();
    ASSERT_EQ(placed.y(), usable.top() + 24);
    for (int move = 0; move < PopoverWindow::placeKeptAgainstMoves; ++move) {
        SCOPED_TRACE(move);
        moveFromOutside(corner + QPoint(move, 0));
        EXPECT_TRUE(standsAt(placed)) << window.pos().x() << "," << window.pos().y();
    }
    // A manager that insists keeps the window where it puts it.
    moveFromOutside(corner);
    EXPECT_FALSE(standsAt(placed));
    EXPECT_EQ(window.pos(), corner);
    // A new place is kept again.
    window.setPositioningRect(Rect{500, static_cast<double>(usable.top()), 40, 24});
    const QPoint replaced = window.pos();
    EXPECT_EQ(replaced.x(), placed.x() + 100);
    moveFromOutside(corner);
    EXPECT_TRUE(standsAt(replaced)) << window.pos().x() << "," << window.pos().y();
    window.requestClose();
}

TEST(QtStripHost, ShowsItemsRightToLeftAcrossThePrimaryScreenAndDeliversClicks) {
    QtStripHost host;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Pictures' points at the panel scale: 1.5 px at 96 dpi.
    const double s = host.scale();
    EXPECT_EQ(s, QtStripHost::panelScale(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    EXPECT_EQ(QtStripHost::panelScale(96), 1.5);
    EXPECT_EQ(QtStripHost::panelScale(48), 1);
    EXPECT_EQ(host.window().geometry(),
              QRect(screen.x(), screen.y(), screen.width(), int(std::lround(24 * s))));
    EXPECT_TRUE(host.window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(host.window().windowFlags().testFlag(Qt::FramelessWindowHint));

    const StatusItemID first = host.createItem();
    const StatusItemID second = host.createItem();  // stands left of the first
    const Bitmap red = filled(40, 0xffff0000u);
    const Bitmap blue = filled(30, 0xff0000ffu);
    host.beginBatch();
    for (auto [item, image, width] : {std::tuple{first, &red, 40.0}, std::tuple{second, &blue, 30.0}}) {
        host.setLayerCount(item, 1);
        host.setLayerGeometry(item, 0, Rect{0, 0, width, 22}, 2);
        host.setLayerContents(item, 0, image);
    }
    host.commit();

    const std::optional<Rect> firstFrame = host.screenFrame(first);
    const std::optional<Rect> secondFrame = host.screenFrame(second);
    ASSERT_TRUE(firstFrame && secondFrame);
    EXPECT_EQ(firstFrame->width, 40 * s);
    EXPECT_EQ(secondFrame->width, 30 * s);
    EXPECT_EQ(secondFrame->maxX(), firstFrame->x);               // right to left, no gap
    EXPECT_LT(firstFrame->maxX(), screen.x() + screen.width());  // other applications' items to the right

    // The window shows the items' pictures where they stand.
    const QImage shown = host.window().grab().toImage();
    const int localFirst = static_cast<int>(firstFrame->x - screen.x() + 20 * s);
    const int localSecond = static_cast<int>(secondFrame->x - screen.x() + 15 * s);
    EXPECT_EQ(shown.pixelColor(localFirst, int(12 * s)), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(localSecond, int(12 * s)), QColor(0, 0, 255));

    std::vector<StatusClick> clicks;
    host.setClickHandler(first, [&](const StatusClick& click) { clicks.push_back(click); });
    press(host.window(), firstFrame->x - screen.x() + 12.5 * s, Qt::LeftButton);
    press(host.window(), firstFrame->x - screen.x() + 3 * s, Qt::RightButton);
    press(host.window(), firstFrame->x - screen.x() + 5 * s, Qt::LeftButton, Qt::ControlModifier);
    press(host.window(), secondFrame->x - screen.x() + 5 * s, Qt::LeftButton);  // no handler there
    const std::vector<StatusClick> expected{{StatusClickButton::left, 12.5, false},
                                            {StatusClickButton::right, 3, false},
                                            {StatusClickButton::left, 5, true}};
    ASSERT_EQ(clicks.size(), expected.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_EQ(clicks[i].button, expected[i].button);
        EXPECT_NEAR(clicks[i].x, expected[i].x, 1e-9);  // pixels back to points
        EXPECT_EQ(clicks[i].control, expected[i].control);
    }
}

TEST(QtMainExecutor, RunsJobsInOrderAndResolvesTimersOnTheEventLoop) {
    QtMainExecutor executor;
    QEventLoop loop;
    std::vector<std::string> events;
    executor.post([&] {
        events.push_back("job 1");
        executor.post([&] { events.push_back("job 3 (posted from a job, never inline)"); });
    });
    executor.post([&] { events.push_back("job 2"); });
    const ContinuousInstant now = executor.now();
    executor.scheduleAt(now + 60ms, 0s, [&](bool cancelled) {
        events.push_back(cancelled ? "late cancelled" : "late fired");
        loop.quit();
    });
    executor.scheduleAt(now + 20ms, 0s, [&](bool cancelled) {
        events.push_back(cancelled ? "early cancelled" : "early fired");
    });
    const TimerID dropped = executor.scheduleAt(now + 40ms, 0s, [&](bool cancelled) {
        events.push_back(cancelled ? "dropped cancelled" : "dropped fired");
    });
    EXPECT_TRUE(executor.cancelTimer(dropped));
    EXPECT_FALSE(executor.cancelTimer(dropped));
    EXPECT_TRUE(executor.isCurrent());
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a safety net, not a measure
    loop.exec();
    // The cancel resolves its timer at once; the jobs keep their order and the timers theirs. A
    // timer that came due before the loop started (a busy machine) may run between the jobs.
    const auto inOrder = [&](const std::vector<std::string>& wanted) {
        std::vector<std::string> seen;
        for (const std::string& event : events)
            if (std::find(wanted.begin(), wanted.end(), event) != wanted.end()) seen.push_back(event);
        return seen == wanted;
    };
    ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(events);
    EXPECT_EQ(events.front(), "dropped cancelled");
    EXPECT_TRUE(inOrder({"job 1", "job 2", "job 3 (posted from a job, never inline)"}))
        << ::testing::PrintToString(events);
    EXPECT_TRUE(inOrder({"early fired", "late fired"})) << ::testing::PrintToString(events);
    EXPECT_GE(executor.now(), now + 60ms);
}

TEST(QtMainExecutor, JobsPostedFromAnotherThreadWakeTheLoopAndKeepTheirOrder) {
    // Bursts with pauses between them: each burst must wake the sleeping loop, and posts racing
    // with a batch being taken must neither be lost nor run out of order.
    QtMainExecutor executor;
    QEventLoop loop;
    constexpr int bursts = 50;
    constexpr int perBurst = 20;
    std::vector<int> ran;
    bool offThread = false;
    std::thread poster([&] {
        for (int burst = 0; burst < bursts; ++burst) {
            for (int i = 0; i < perBurst; ++i)
                executor.post([&, n = burst * perBurst + i] {
                    ran.push_back(n);
                    offThread = offThread || !executor.isCurrent();
                    if (n == bursts * perBurst - 1) loop.quit();
                });
            std::this_thread::sleep_for(1ms);
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net, not a measure
    loop.exec();
    poster.join();
    ASSERT_EQ(ran.size(), std::size_t{bursts * perBurst});
    for (int n = 0; n < bursts * perBurst; ++n)
        ASSERT_EQ(ran[static_cast<std::size_t>(n)], n);
    EXPECT_FALSE(offThread);
}

}  // namespace qt_strip_host_real_time_tests
}  // namespace varnel
