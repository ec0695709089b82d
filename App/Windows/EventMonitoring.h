#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UI/Drawing/Geometry.h"
#include "UI/Dropdown/PopoverKeySwitch.h"

namespace varnel {

/// The kinds of events the dropdown's dismissal watches.
enum class MonitoredEventType : std::uint8_t { leftMouseDown, rightMouseDown, otherMouseDown, keyDown };

/// One watched event.
struct MonitoredEvent {
    MonitoredEventType type = MonitoredEventType::leftMouseDown;
    /// The platform's name of the event's type, for diagnostic lines ("MouseButtonPress").
    std::string typeName;
    /// The top-level window the event is for (an identity, never dereferenced here), or nullptr.
    const void* window = nullptr;
    /// The class name of that window, empty without one.
    std::string windowClass;
    /// Key-downs: Escape, and the key as module switching reads it.
    bool isEscape = false;
    PopoverKey key;
};

/// Event masks, as bits of `1 << type number`: left (1), right (3) and other (25) mouse-downs, and
/// key-downs (10).
using EventMask = std::uint64_t;
inline constexpr EventMask mouseDownMask = 0x200000A;
inline constexpr EventMask mouseAndKeyDownMask = 0x200040A;

/// Identifies an installed monitor.
using MonitorID = std::uint64_t;

/// Installs event monitors. A global monitor sees events sent to other applications and only
/// observes them; a local monitor sees this application's events before they are delivered and
/// swallows one by answering true. Handlers run on the main thread. Main thread only.
class EventMonitoring {
public:
    virtual ~EventMonitoring() = default;
    /// Installs a global monitor; none when the platform refuses.
    virtual std::optional<MonitorID> addGlobalMonitor(EventMask mask,
                                                      std::function<void(const MonitoredEvent&)> handler) = 0;
    /// Installs a local monitor; none when the platform refuses.
    virtual std::optional<MonitorID> addLocalMonitor(EventMask mask,
                                                     std::function<bool(const MonitoredEvent&)> handler) = 0;
    /// Removes a monitor; unknown ids are ignored.
    virtual void removeMonitor(MonitorID monitor) = 0;
    /// The pointer's position in y-up screen space (see UI/Dropdown/ScreenSpace.h).
    virtual Point mouseLocation() const = 0;
};

}  // namespace varnel
