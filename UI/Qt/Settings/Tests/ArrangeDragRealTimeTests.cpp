// Real drags on the Menu Bar page: the page is shown on an X display of its own (Xvfb, the xcb
// platform) and xdotool presses, moves in steps and releases the real pointer, so the drags are the
// platform's own. After each one the stored module list holds the expected order and flags.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>

#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/Qt/Settings/ArrangeDrag.h"
#include "UI/Qt/Settings/BarArrangeStrip.h"
#include "UI/Qt/Settings/DisclosureGroup.h"
#include "UI/Qt/Settings/ModulesPane.h"
#include "UI/Qt/Settings/OffBarTray.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SensorsSettingsPane.h"
#include "UI/Qt/Settings/SensorsSubBarEditor.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Settings/Tests/Support/ArrangedModules.h"
#include "UI/ViewModels/DashboardModel.h"

// The xcb platform's D-Bus and font configuration libraries keep a few blocks to the end, which are
// theirs, not this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

namespace varnel {
namespace arrange_drag_real_time_tests {

using K = ModuleKind;
using S = SensorsBarItem;
using testing::arrange;
using testing::visibleKinds;

/// The keymap reader of the xcb platform (libxkbcommon) reads names that are not terminated, which
/// the sanitizer's strict string checks take for overflows inside that library: the program starts
/// itself again, once, with those checks off and every other option kept.
void relaunchWithoutStrictStringChecks() {
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options == nullptr) return;
    std::string changed(options);
    const std::string strict = "strict_string_checks=1";
    const auto at = changed.find(strict);
    if (at == std::string::npos) return;
    changed.replace(at, strict.size(), "strict_string_checks=0");
    setenv("ASAN_OPTIONS", changed.c_str(), 1);
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
}

/// An Xvfb server for this program, started at the first use and ended at exit.
struct Display {
    pid_t server = -1;
    bool ready = false;

    Display() {
        relaunchWithoutStrictStringChecks();
        if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        server = fork();
        if (server == 0) {
            // The server ends with this program, however it ends, and keeps off its output.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x1800x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_SCALE_FACTOR");
        ready = true;
    }
    ~Display() {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
};

Display& display() {
    static Display shown;
    return shown;
}

QApplication* shownApplication = nullptr;

/// Ends the application after the last test, while the platform's connection still works (it must
/// not outlive the program's static objects).
struct ApplicationEnd : ::testing::Environment {
    void TearDown() override {
        delete shownApplication;
        shownApplication = nullptr;
    }
};
const auto* applicationEnd = ::testing::AddGlobalTestEnvironment(new ApplicationEnd);

QApplication& application() {
    static int argc = 1;
    static char name[] = "varnel_ui_qt_settings_realtime_tests";
    static char* argv[] = {name, nullptr};
    if (shownApplication == nullptr) shownApplication = new QApplication(argc, argv);
    return *shownApplication;
}

void turns(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// Watches a drag made with the real pointer: where the program last saw it (a drag move event, in
/// screen coordinates), and the release of the button handled, as a release event or as the end of
/// a drag (which takes the release in its own loop; a timer running in that loop sees the drag).
struct DragWatch : QObject {
    DragWatch() {
        QApplication::instance()->installEventFilter(this);
        QObject::connect(&poll, &QTimer::timeout, this, [this] {
            if (arrangeDragInProgress()) sawDrag = true;
        });
        poll.start(5);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) released = true;
        if ((event->type() == QEvent::DragMove || event->type() == QEvent::Drop) && watched->isWidgetType()) {
            const QPoint at = static_cast<QWidget*>(watched)->mapToGlobal(
                static_cast<QDropEvent*>(event)->position().toPoint());
            (event->type() == QEvent::Drop ? dropped : lastMove) = at;
        }
        return false;
    }
    bool handled() const { return released || (sawDrag && !arrangeDragInProgress()); }

    QTimer poll;
    bool released = false;
    bool sawDrag = false;
    std::optional<QPoint> lastMove;
    std::optional<QPoint> dropped;
};

/// Presses at `from`, moves to `to` in steps and releases, as an outside process, while this thread
/// keeps serving events (the drag runs inside them). The button is released only once the program
/// has seen the drag at `to`: a busy program can lag behind the pointer, and a drop is made where
/// the program last saw the drag, so a release sent straight after the last step could drop a step
/// short. When the program has not seen the last step a while after it was made, the pointer is
/// nudged away and back. Returns once the program has handled the release, however long a busy
/// machine makes it take to get there; `dropped`, when given, is where the program saw the drop.
void drag(QPoint from, QPoint to, std::optional<QPoint>* dropped = nullptr) {
    DragWatch watch;
    QString moves = QStringLiteral("xdotool mousemove --sync %1 %2 && sleep 0.2 && xdotool mousedown 1 && ")
                        .arg(from.x())
                        .arg(from.y());
    const int steps = 16;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        moves += QStringLiteral("xdotool mousemove %1 %2 && sleep 0.04 && ").arg(at.x()).arg(at.y());
    }
    moves += QStringLiteral("true");
    QProcess pointer;
    pointer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), moves});
    ASSERT_TRUE(pointer.waitForStarted(10000));

    // Driven by a timer, which also runs inside the drag's own loop.
    enum class Step { moving, releasing, released } step = Step::moving;
    QString failure;
    QElapsedTimer sinceMoved;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
        if (pointer.state() != QProcess::NotRunning) return;
        if (pointer.exitCode() != 0) {
            if (failure.isEmpty()) failure = QString::fromUtf8(pointer.readAllStandardError());
            return;
        }
        if (step == Step::releasing) {
            step = Step::released;
            return;
        }
        if (step != Step::moving) return;
        if (watch.lastMove && (*watch.lastMove - to).manhattanLength() <= 1) {
            step = Step::releasing;
            pointer.start(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        } else if (!sinceMoved.isValid()) {
            sinceMoved.start();
        } else if (sinceMoved.elapsed() > 1000) {
            sinceMoved.invalidate();
            pointer.start(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(to.x() + 1), QString::number(to.y()),
                           QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
        }
    });
    driver.start(20);
    QElapsedTimer clock;
    clock.start();
    while ((step != Step::released || !watch.handled()) && failure.isEmpty() && clock.elapsed() < 90000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    driver.stop();
    ASSERT_TRUE(failure.isEmpty()) << "xdotool failed: " << failure.toStdString();
    ASSERT_NE(step, Step::moving) << "the program never saw the drag at the end of its path";
    ASSERT_TRUE(watch.handled()) << "the release was not handled within 90 s";
    if (dropped != nullptr) *dropped = watch.dropped;
    // The drop's own work is posted: a few turns of the loop run it.
    turns(400);
}

/// Serves events until `widgets` are shown one under the other at their full heights and have kept
/// their places for 100 ms (at most 30 s): whether they did.
bool laidOut(const std::vector<QWidget*>& widgets) {
    const auto places = [&] {
        std::vector<QRect> rects;
        int below = std::numeric_limits<int>::min();
        for (QWidget* widget : widgets) {
            const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            if (!widget->isVisible() || rect.height() < widget->minimumSizeHint().height() ||
                rect.height() <= 0 || rect.top() < below)
                return std::vector<QRect>{};
            below = rect.bottom() + 1;
            rects.push_back(rect);
        }
        return rects;
    };
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer still;
    std::vector<QRect> seen;
    while (clock.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const auto now = places();
        if (now.empty() || now != seen) {
            seen = now;
            still.start();
        } else if (still.elapsed() >= 100) {
            return true;
        }
    }
    return false;
}

std::vector<K> storedKinds(const DashboardModel& model) {
    std::vector<K> kinds;
    for (const ModuleSettings& s : model.preferences.modules())
        kinds.push_back(s.kind);
    return kinds;
}

/// The page in a window of its own at the screen's top left.
struct ShownPage {
    explicit ShownPage(DashboardModel& model, int width = 700)
        : window(model, PreferencesPane::modules()),
          bar(window.previewData()),
          context{window, renderer.renderer(), bar, {}, false},
          pane(context) {
        pane.setWindowFlag(Qt::FramelessWindowHint);
        pane.setGeometry(0, 0, width, 1700);
        pane.show();
        QElapsedTimer clock;
        clock.start();
        while ((pane.windowHandle() == nullptr || !pane.windowHandle()->isExposed()) &&
               clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        turns(300);
    }
    QPoint centre(QWidget* widget) const { return widget->mapToGlobal(widget->rect().center()); }
    /// A point of the strip at x (strip coordinates), at the cells' height.
    QPoint strip(double x) const {
        BarArrangeStrip* strip = pane.strip();
        const Rect any = strip->model().drag().frames.begin()->second;
        return strip->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(any.y + any.height / 2)));
    }

    PreviewRenderer renderer;
    PreferencesWindowModel window;
    BarRoundAdapter bar;
    SettingsPageContext context;
    ModulesPane pane;
};

class ArrangeDragRealTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display().ready) GTEST_SKIP() << "no Xvfb or xdotool";
        application();
        samples::fillRunningMachine(model);
    }
    DashboardModel model;
};

TEST_F(ArrangeDragRealTime, ACellDraggedBetweenTwoOthers) {
    arrange(model, {K::cpu, K::memory, K::network});
    ShownPage page(model);
    const auto& frames = page.pane.strip()->model().drag().frames;
    const double between = (frames.at(K::cpu).maxX() + frames.at(K::memory).x) / 2;
    drag(page.centre(page.pane.strip()->cell(K::network)), page.strip(between));
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::cpu, K::network, K::memory}));
    EXPECT_EQ(page.pane.strip()->model().drag().mark, std::nullopt);
}

TEST_F(ArrangeDragRealTime, ACellDraggedPastTheLastOne) {
    arrange(model, {K::cpu, K::memory, K::network});
    ShownPage page(model);
    const auto& frames = page.pane.strip()->model().drag().frames;
    drag(page.centre(page.pane.strip()->cell(K::cpu)), page.strip(frames.at(K::network).maxX() + 6));
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::memory, K::network, K::cpu}));
}

TEST_F(ArrangeDragRealTime, ACellDraggedOutOfTheBoxPastTheLastOne) {
    arrange(model, {K::cpu, K::memory, K::network}, {K::network}, BarMode::combined);
    ShownPage page(model);
    const auto& frames = page.pane.strip()->model().drag().frames;
    drag(page.centre(page.pane.strip()->cell(K::memory)), page.strip(frames.at(K::network).maxX() + 5));
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::cpu, K::network, K::memory}));
    EXPECT_TRUE(model.preferences.settings(K::memory).isApart);
}

TEST_F(ArrangeDragRealTime, ADropInTheBarsTrailingPaddingLandsAtTheEnd) {
    // The imitation bar's padding right of the last separate item, down to the strip's last pixels.
    for (const int fromEnd : {7, 2}) {
        arrange(model, {K::cpu, K::memory, K::network}, {K::network}, BarMode::combined);
        ShownPage page(model);
        BarArrangeStrip* strip = page.pane.strip();
        ASSERT_EQ(strip->visibleRegion().boundingRect().right(), strip->width() - 1) << "the strip is whole";
        drag(page.centre(strip->cell(K::memory)), page.strip(strip->width() - fromEnd));
        EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::cpu, K::network, K::memory})) << fromEnd;
        EXPECT_TRUE(model.preferences.settings(K::memory).isApart) << fromEnd;
        EXPECT_EQ(strip->model().drag().mark, std::nullopt) << fromEnd;
    }
}

TEST_F(ArrangeDragRealTime, ACellDraggedOutOfTheCombinedBox) {
    arrange(model, {K::cpu, K::memory, K::network}, {K::network}, BarMode::combined);
    ShownPage page(model);
    const auto& drag_ = page.pane.strip()->model().drag();
    ASSERT_TRUE(drag_.box.has_value());
    // Right of the box, in the zone before the separate network item.
    const double right = (drag_.box->maxX() + drag_.frames.at(K::network).x) / 2;
    drag(page.centre(page.pane.strip()->cell(K::memory)), page.strip(right));
    EXPECT_TRUE(model.preferences.settings(K::memory).isApart);
    EXPECT_FALSE(model.preferences.settings(K::cpu).isApart);
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::cpu, K::memory, K::network}));
    EXPECT_EQ(page.pane.strip()->model().boxModules(), std::vector<K>{K::cpu});
}

TEST_F(ArrangeDragRealTime, ATrayChipDraggedOntoTheStrip) {
    arrange(model, {K::cpu, K::memory});
    ShownPage page(model);
    const auto& frames = page.pane.strip()->model().drag().frames;
    const double between = (frames.at(K::cpu).maxX() + frames.at(K::memory).x) / 2;
    drag(page.centre(page.pane.tray()->chip(K::disks)), page.strip(between));
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::cpu, K::disks, K::memory}));
    EXPECT_TRUE(model.preferences.settings(K::disks).isEnabled);
}

TEST_F(ArrangeDragRealTime, ACellDraggedOntoTheTray) {
    arrange(model, {K::cpu, K::memory, K::network});
    ShownPage page(model);
    drag(page.centre(page.pane.strip()->cell(K::memory)), page.centre(page.pane.tray()));
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::cpu, K::network}));
    EXPECT_FALSE(model.preferences.settings(K::memory).isEnabled);
    EXPECT_FALSE(page.pane.tray()->isTargeted());
}

TEST_F(ArrangeDragRealTime, AListRowDraggedWithinItsGroup) {
    // Stored: memory (separate), cpu, network, battery (separate), then the modules that are off.
    arrange(model, {K::memory, K::cpu, K::network, K::battery}, {K::memory, K::battery}, BarMode::combined);
    ShownPage page(model);
    page.pane.lists()->setExpanded(true);
    const auto rows = page.pane.listRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 2u);  // memory, battery
    QWidget* battery = rows[1][1];
    QWidget* memory = rows[1][0];
    // The rows shown take their places only as the posted layout requests are served, which a
    // loaded machine can hold up for seconds: aimed at before that, the press misses the row.
    ASSERT_TRUE(laidOut({memory, battery})) << "the rows were not laid out within 30 s";
    // The separate group's last row to its top: the combined entries keep their places.
    const QPoint top = memory->mapToGlobal(QPoint(60, 3));
    const int middle = memory->mapToGlobal(memory->rect().center()).y();
    std::optional<QPoint> dropped;
    drag(battery->mapToGlobal(QPoint(60, battery->height() / 2)), top, &dropped);
    EXPECT_EQ(storedKinds(model),
              (std::vector<K>{K::battery, K::cpu, K::network, K::memory, K::disks, K::sensors, K::weather}))
        << "aimed at y " << top.y() << ", above the middle of memory's row at y " << middle
        << "; dropped at y " << (dropped ? std::to_string(dropped->y()) : std::string("(no drop seen)"));
}

/// The Sensors page in a window of its own at the screen's top left, with the sensors module on.
struct ShownSensorsPage {
    explicit ShownSensorsPage(DashboardModel& model)
        : window(model, PreferencesPane::module(ModuleKind::sensors)),
          bar(window.previewData()),
          context{window, renderer.renderer(), bar, {}, false},
          pane(context) {
        pane.setWindowFlag(Qt::FramelessWindowHint);
        pane.setGeometry(0, 0, 620, 1700);
        pane.show();
        QElapsedTimer clock;
        clock.start();
        while ((pane.windowHandle() == nullptr || !pane.windowHandle()->isExposed()) &&
               clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        turns(300);
    }
    static QPoint centre(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }
    /// A point of the sub-bar between the chips of `left` and `right` (sub-bar coordinates).
    QPoint between(SensorsBarItem left, SensorsBarItem right) const {
        const auto& frames = pane.subBar()->model().drag().frames;
        const Rect a = frames.at(left);
        const Rect b = frames.at(right);
        return pane.subBar()->mapToGlobal(
            QPoint(static_cast<int>((a.maxX() + b.x) / 2), static_cast<int>(a.y + a.height / 2)));
    }

    PreviewRenderer renderer;
    PreferencesWindowModel window;
    BarRoundAdapter bar;
    SettingsPageContext context;
    SensorsSettingsPane pane;
};

class SensorDragRealTime : public ArrangeDragRealTime {
protected:
    void SetUp() override {
        ArrangeDragRealTime::SetUp();
        if (IsSkipped()) return;
        arrange(model, {K::cpu, K::memory, K::sensors});
        SensorsPreferences sensors = model.preferences.sensors();
        sensors.bar.items = {S::cpu, S::gpu, S::fan};
        model.preferences.setSensors(sensors);
    }
    std::vector<S> items() const { return model.preferences.sensors().bar.items; }
};

TEST_F(SensorDragRealTime, CPUPowerFromAvailableBetweenTwoSubBarChips) {
    ShownSensorsPage page(model);
    // A picture of the page while the mark shows (timers run inside the drag's own event loop).
    std::optional<QImage> picture;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!picture && page.pane.subBar()->model().drag().mark) picture = page.pane.grab().toImage();
    });
    watch.start(30);
    drag(page.centre(page.pane.available()->chip(S::cpuPower)), page.between(S::cpu, S::gpu));
    watch.stop();
    EXPECT_EQ(items(), (std::vector<S>{S::cpu, S::cpuPower, S::gpu, S::fan}));
    EXPECT_EQ(page.pane.subBar()->model().drag().mark, std::nullopt);
    ASSERT_TRUE(picture.has_value()) << "the mark showed during the drag";
    if (const char* folder = std::getenv("VARNEL_PICTURES"))
        picture->save(QString::fromUtf8(folder) + "/sensors-drag.png");
}

TEST_F(SensorDragRealTime, AChipDraggedWithinTheSubBar) {
    ShownSensorsPage page(model);
    drag(page.centre(page.pane.subBar()->chip(S::fan)), page.between(S::cpu, S::gpu));
    EXPECT_EQ(items(), (std::vector<S>{S::cpu, S::fan, S::gpu}));
}

TEST_F(SensorDragRealTime, AChipDraggedOutOntoAvailable) {
    ShownSensorsPage page(model);
    drag(page.centre(page.pane.subBar()->chip(S::gpu)), page.centre(page.pane.available()));
    EXPECT_EQ(items(), (std::vector<S>{S::cpu, S::fan}));
    EXPECT_FALSE(page.pane.subBar()->model().drag().availableTargeted);
}

}  // namespace arrange_drag_real_time_tests
}  // namespace varnel
