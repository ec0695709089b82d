/*
 * Feeds the menu bar input from Qt. An event filter on the application sees every mouse press,
 * release and move and drops the repeated deliveries of one event. From each new event it records
 * the last global position, the modifiers, the left button state and the current event. Left
 * presses and releases then run the monitors registered for that mask. Stop callbacks hold only a
 * weak pointer, so they do nothing once the object is gone, and positions are stored y-down and
 * turned to y-up on read.
 */
#include "App/StatusItems/QtMenuBarInput.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <ctime>

#include "App/StatusItems/ScreenSpace.h"

namespace varnel {

namespace {

double primaryHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the height used for the y flip is 0.
    return screen ? screen->geometry().height() : 0;
}

}  // namespace

QtMenuBarInput::QtMenuBarInput() : self_(std::make_shared<QtMenuBarInput*>(this)) {
    // Without an application instance nothing is installed, so no events are seen and the state
    // keeps its defaults.
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtMenuBarInput::~QtMenuBarInput() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool QtMenuBarInput::isReorderModifier(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier);
}

double QtMenuBarInput::uptime() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic seconds with the nanosecond part as a fraction: 12 s and 500000000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Point QtMenuBarInput::mouseLocation() const {
    Point down;
    // Prefers the last filtered position over QCursor::pos, so a read made during an event gets
    // that event's place.
    if (lastGlobal_) {
        down = *lastGlobal_;
    } else {
        const QPoint cursor = QCursor::pos();
        down = {static_cast<double>(cursor.x()), static_cast<double>(cursor.y())};
    }
    return ScreenSpace::upPoint(down, primaryHeight());
}

std::function<void()> QtMenuBarInput::addMouseMonitor(MouseMonitorMask mask, std::function<void()> handler) {
    // Ids start at 1 and only grow, so a stop callback can never remove a later monitor.
    const int id = nextMonitor_++;
    monitors_[id] = {mask, std::move(handler)};
    std::weak_ptr<QtMenuBarInput*> weak = self_;
    return [weak, id] {
        // The weak pointer expires when self_ is destroyed with the object, which turns a late
        // stop call into a no-op.
        if (const auto self = weak.lock()) (*self)->monitors_.erase(id);
    };
}

bool QtMenuBarInput::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // Other event types pass straight on; the filter never consumes any event, because it always
    // returns the base result.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // One press reaches the filter at its window and again at the widget it is forwarded to (and
    // at parents when ignored): the copies share type, button, place and timestamp.
    const EventKey key{static_cast<int>(type), static_cast<int>(mouse->button()), mouse->globalPosition().x(),
                       mouse->globalPosition().y(), mouse->timestamp()};
    // A repeated delivery changes no state and does not run the monitors a second time.
    if (key == lastKey_) return QObject::eventFilter(watched, event);
    lastKey_ = key;
    lastGlobal_ = Point{mouse->globalPosition().x(), mouse->globalPosition().y()};
    modifiers_ = mouse->modifiers();
    // Moves update only the position and modifiers; they never become the current event and never
    // run monitors.
    if (type == QEvent::MouseMove) return QObject::eventFilter(watched, event);
    const bool press = type == QEvent::MouseButtonPress;
    // Starts as the "other" type, so middle and extra buttons keep it; only the left and right
    // buttons are remapped.
    InputEventType kind = press ? InputEventType::otherMouseDown : InputEventType::otherMouseUp;
    if (mouse->button() == Qt::LeftButton)
        kind = press ? InputEventType::leftMouseDown : InputEventType::leftMouseUp;
    else if (mouse->button() == Qt::RightButton)
        kind = press ? InputEventType::rightMouseDown : InputEventType::rightMouseUp;
    const bool control = isReorderModifier(mouse->modifiers());
    const Point local{mouse->position().x(), mouse->position().y()};
    // The command flag is always false here, and control carries the Ctrl state.
    const InputEvent seen{kind, uptime(), control, false, local};
    current_ = seen;
    if (mouse->button() == Qt::LeftButton) {
        leftDown_ = press;
        const MouseMonitorMask mask = press ? MouseMonitorMask::leftMouseDown : MouseMonitorMask::leftMouseUp;
        // Iterates over a copy so a handler may add or stop monitors; the contains check skips a
        // monitor that an earlier handler in the same pass has stopped.
        auto copy = monitors_;
        for (auto& [id, monitor] : copy)
            if (monitor.first == mask && monitors_.contains(id)) monitor.second();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace varnel
