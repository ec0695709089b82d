/*
 * Event monitoring over Qt. Local monitors share one application-wide event filter, installed
 * while any local monitor exists. The filter turns presses on top-level windows into monitored
 * events and offers each to the matching local handlers in id order until one consumes it. Global
 * monitors are fed only when the application becomes inactive, with one synthetic left mouse-down.
 * Both kinds take ids from one counter, so `removeMonitor` can erase an id from both maps without
 * knowing its kind.
 */
#include "App/Windows/QtEventMonitoring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace varnel {

namespace {

// Each event type stands for one bit of the mask: a right mouse-down passes when `mask & (1 << 3)`
// is non-zero, a key-down when bit 10 is set.
bool inMask(EventMask mask, MonitoredEventType type) {
    int bit = 1;
    switch (type) {
        case MonitoredEventType::leftMouseDown:
            bit = 1;
            break;
        case MonitoredEventType::rightMouseDown:
            bit = 3;
            break;
        case MonitoredEventType::otherMouseDown:
            bit = 25;
            break;
        case MonitoredEventType::keyDown:
            bit = 10;
            break;
    }
    return (mask & (EventMask{1} << bit)) != 0;
}

std::string typeName(QEvent::Type type) {
    // Gives the enumerator's name, such as "MouseButtonPress"; a value without one falls back to
    // its number.
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key != nullptr ? key : std::to_string(static_cast<int>(type));
}

/// The widget whose native window is `window`, or nullptr.
QWidget* widgetOf(const QWindow* window) {
    // A linear scan of the top-level widgets. It returns nullptr for a window that no widget owns,
    // and the filter then reports the window itself.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window) return widget;
    return nullptr;
}

/// The key as module switching reads it: the digit of a number-row key by position (X11 keycodes
/// 10 to 16), else the text without modifiers (the digit Qt maps a key to, else its text).
PopoverKey popoverKey(const QKeyEvent& key) {
    PopoverKey result;
    result.isTab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    result.rowDigit = numberRowDigit(key.nativeScanCode());
    // `Qt::Key_0` to `Qt::Key_9` are consecutive, so `Key_7` gives "7" whatever text the key
    // carries. Other keys use their text, which can be empty.
    if (key.key() >= Qt::Key_0 && key.key() <= Qt::Key_9)
        result.text = std::string(1, char('0' + (key.key() - Qt::Key_0)));
    else
        result.text = key.text().toStdString();
    const Qt::KeyboardModifiers mods = key.modifiers();
    // Backtab is Qt's Shift+Tab, so it counts as shifted even when the modifier flag is not set.
    result.shift = mods.testFlag(Qt::ShiftModifier) || key.key() == Qt::Key_Backtab;
    result.control = mods.testFlag(Qt::ControlModifier);
    result.alt = mods.testFlag(Qt::AltModifier);
    result.meta = mods.testFlag(Qt::MetaModifier);
    return result;
}

}  // namespace

QtEventMonitoring::QtEventMonitoring(const ScreenSource& screens) : screens_(screens) {
    // Only a `QGuiApplication` emits state changes; without one, global monitors never fire.
    // `this` as the connection's context ends the connection when this object is destroyed.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationInactive) applicationDeactivated();
                });
}

QtEventMonitoring::~QtEventMonitoring() {
    if (filtering_ && qApp != nullptr) qApp->removeEventFilter(this);
}

std::optional<MonitorID> QtEventMonitoring::addGlobalMonitor(
    EventMask mask, std::function<void(const MonitoredEvent&)> handler) {
    // A global monitor needs no Qt setup, so adding one always succeeds. Ids start at 1 and are
    // never reused.
    global_.emplace(++lastID_, Global{mask, std::move(handler)});
    return lastID_;
}

std::optional<MonitorID> QtEventMonitoring::addLocalMonitor(
    EventMask mask, std::function<bool(const MonitoredEvent&)> handler) {
    // Without an application there is nothing to filter, so the caller gets none and skips the
    // monitor.
    if (qApp == nullptr) return std::nullopt;
    local_.emplace(++lastID_, Local{mask, std::move(handler)});
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    return lastID_;
}

void QtEventMonitoring::removeMonitor(MonitorID monitor) {
    global_.erase(monitor);
    local_.erase(monitor);
    // The filter goes when the last local monitor does; erasing an unknown id changes nothing.
    if (local_.empty() && filtering_ && qApp != nullptr) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
}

Point QtEventMonitoring::mouseLocation() const {
    // Converted with the primary screen's height into the y-up points that the status-item test
    // reads.
    return flippedPoint(screens_.cursor(), screens_.primaryHeight());
}

void QtEventMonitoring::applicationDeactivated() {
    MonitoredEvent event;
    event.type = MonitoredEventType::leftMouseDown;
    event.typeName = "ApplicationDeactivate";
    // Handlers are copied before any runs, because a handler may remove monitors (dismissal stops
    // its watcher) while the map is being iterated.
    std::vector<std::function<void(const MonitoredEvent&)>> handlers;
    for (const auto& [id, monitor] : global_)
        if (inMask(monitor.mask, event.type)) handlers.push_back(monitor.handler);
    for (const auto& handler : handlers)
        handler(event);
}

bool QtEventMonitoring::eventFilter(QObject* watched, QEvent* event) {
    // Presses reach the top-level QWindow once before any widget (and before propagation to
    // parents, which would show a key to the filter again).
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress) return false;
    // The filter sees every object's events; taking only `QWindow` receivers sees each press once.
    // Returning false lets the event go on unchanged.
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr) return false;
    MonitoredEvent monitored;
    monitored.typeName = typeName(event->type());
    // Reporting the owning widget lets window tests that compare widget pointers recognise the
    // window.
    if (QWidget* widget = widgetOf(window)) {
        monitored.window = widget;
        monitored.windowClass = widget->metaObject()->className();
    } else {
        monitored.window = window;
        monitored.windowClass = window->metaObject()->className();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        monitored.type = MonitoredEventType::keyDown;
        monitored.isEscape = key.key() == Qt::Key_Escape;
        monitored.key = popoverKey(key);
    } else {
        const auto button = static_cast<const QMouseEvent&>(*event).button();
        monitored.type = button == Qt::LeftButton    ? MonitoredEventType::leftMouseDown
                         : button == Qt::RightButton ? MonitoredEventType::rightMouseDown
                                                     : MonitoredEventType::otherMouseDown;
    }
    // Copied for the same reason as above. The first handler that returns true stops the rest, and
    // returning true from the filter stops Qt delivering the event.
    std::vector<std::function<bool(const MonitoredEvent&)>> handlers;
    for (const auto& [id, monitor] : local_)
        if (inMask(monitor.mask, monitored.type)) handlers.push_back(monitor.handler);
    for (const auto& handler : handlers)
        if (handler(monitored)) return true;
    return false;
}

}  // namespace varnel
