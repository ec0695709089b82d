/*
 * Helpers for the window tests: one offscreen QApplication made on first call, an event pump that
 * also flushes deferred deletions, and builders of MonitoredEvent values for a left mouse press, a
 * key press and Escape.
 */
#include "WindowTestSupport.h"

#include <QApplication>
#include <QEvent>

namespace varnel::testing {

void ensureApplication() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "varnel-app-window-tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

void processEvents() {
    // Deferred deletions are flushed both before and after the pass, so objects scheduled with
    // deleteLater in either step are gone on return.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MonitoredEvent mouseDown(const void* window, std::string windowClass) {
    MonitoredEvent event;
    event.type = MonitoredEventType::leftMouseDown;
    event.typeName = "MouseButtonPress";
    event.window = window;
    // A press with no window carries no window class, whatever was passed.
    event.windowClass = window != nullptr ? std::move(windowClass) : std::string();
    return event;
}

MonitoredEvent keyDown(PopoverKey key, const void* window) {
    MonitoredEvent event;
    event.type = MonitoredEventType::keyDown;
    event.typeName = "KeyPress";
    event.window = window;
    event.key = std::move(key);
    return event;
}

MonitoredEvent escape(const void* window) {
    // Escape is a key press with a default-made key and isEscape set.
    MonitoredEvent event = keyDown({}, window);
    event.isEscape = true;
    return event;
}

}  // namespace varnel::testing
