#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

namespace varnel::testing {

namespace {

/// Deletes the tests' application after the last test, while Qt's own global objects still
/// exist: destroyed among the static objects at exit, it would delete the input devices Qt
/// registered after Qt's registry of them is gone.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    explicit ApplicationEnvironment(QApplication* application) : application_(application) {}
    void TearDown() override {
        delete application_;
        application_ = nullptr;
    }

private:
    QApplication* application_;
};

}  // namespace

void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "varnel-app-window-tests";
    static char* argv[] = {name, nullptr};
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(new QApplication(argc, argv)));
}

void processEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MonitoredEvent mouseDown(const void* window, std::string windowClass) {
    MonitoredEvent event;
    event.type = MonitoredEventType::leftMouseDown;
    event.typeName = "MouseButtonPress";
    event.window = window;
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
    MonitoredEvent event = keyDown({}, window);
    event.isEscape = true;
    return event;
}

}  // namespace varnel::testing
