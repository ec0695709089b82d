#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The kind of an input event, numbered as the status bar's event types.
enum class InputEventType : std::uint8_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    keyDown = 10,
    otherMouseDown = 25,
    otherMouseUp = 26,
};

/// A readable name of the type ("leftMouseUp", …).
std::string_view toString(InputEventType type);

/// True for the six mouse button down and up types.
constexpr bool isMouseButtonEvent(InputEventType type) noexcept {
    switch (type) {
        case InputEventType::leftMouseDown:
        case InputEventType::leftMouseUp:
        case InputEventType::rightMouseDown:
        case InputEventType::rightMouseUp:
        case InputEventType::otherMouseDown:
        case InputEventType::otherMouseUp:
            return true;
        case InputEventType::keyDown:
            return false;
    }
    return false;
}

/// The event being handled: its type, its timestamp on the uptime clock (seconds), the modifiers
/// held and its location in its window (y-up window space), when it has one.
struct InputEvent {
    InputEventType type = InputEventType::leftMouseUp;
    double timestamp = 0;
    bool control = false;
    bool command = false;
    std::optional<Point> locationInWindow;
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

/// The mouse buttons a monitor watches.
enum class MouseMonitorMask : std::uint8_t { leftMouseDown = 2, leftMouseUp = 4 };

/// The pointer and event state the menu bar controller and its order watcher read: the current
/// event, the uptime clock, the mouse's location and buttons, the modifiers, and monitors of mouse
/// presses anywhere. Points are in the y-up screen space (`ScreenSpace`). Main thread only.
///
/// On this desktop the drag that reorders items is a Ctrl+drag in the strip, and a Ctrl+click
/// without a drag is a Control-click; the platform binding maps its modifiers in one place.
class MenuBarInput {
public:
    virtual ~MenuBarInput() = default;
    /// The event being delivered now; none outside an event.
    virtual std::optional<InputEvent> currentEvent() const = 0;
    /// Seconds on the uptime clock the event timestamps use.
    virtual double uptime() const = 0;
    virtual Point mouseLocation() const = 0;
    virtual bool isLeftButtonDown() const = 0;
    /// The modifier that marks an item drag as a reordering drag is held.
    virtual bool isReorderModifierHeld() const = 0;
    /// Calls `handler` on the main thread after each press or release of `mask` anywhere; returns
    /// the callback that stops it (safe to call once, after the input object may be gone).
    virtual std::function<void()> addMouseMonitor(MouseMonitorMask mask, std::function<void()> handler) = 0;
};

}  // namespace varnel
