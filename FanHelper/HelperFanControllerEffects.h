#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "FanHelperProtocol/FanHelperError.h"
#include "Platform/Service/ServiceLog.h"
#include "Sensors/Access/SMCBytes.h"

namespace varnel {

/// The outcome of a write checked by reading back.
struct ConfirmedWrite {
    enum class Kind : std::uint8_t { kept, refused, notKept, callFailed };
    Kind kind = Kind::kept;
    /// kept: the attempt (from 1) at which the value read back matched.
    int attempts = 0;
    /// refused: the controller's result byte.
    std::uint8_t code = 0;
    /// notKept: the last value read back, if any.
    std::optional<SMCBytes> lastRead{};

    /// The text in the log ("refused by the fan hardware (0x84)", "not kept after retrying; last
    /// read 00 00 7a 44", "call failed"); empty for kept, which is never logged.
    std::string text() const;
};

/// Why every fan goes back to automatic; the text is the case name.
enum class RestoreReason : std::uint8_t {
    start,
    requested,
    clientGone,
    leaseExpired,
    sleep,
    terminated,
    thermal,
    failedWrite,
};
std::string_view toString(RestoreReason reason) noexcept;

/// Why thermal protection tripped; the text is the case name.
enum class ThermalTrip : std::uint8_t { slowFanWhileHot, critical, unreadable };
std::string_view toString(ThermalTrip trip) noexcept;

/// The fan controller's one-shot timers; at most one of each runs at a time.
enum class FanTimer : std::uint8_t { lease, thermal, idle };

/// The level a log event is written at.
enum class FanLogLevel : std::uint8_t { info, standard, error };

/// One log event of the fan controller.
struct FanLog {
    struct Started {
        std::string chip;
        int fans = 0;
        bool supported = false;
    };
    struct Unsupported {
        std::string reason;
    };
    struct Manual {
        int fan = 0;
        float rpm = 0;
    };
    struct Automatic {
        int fan = 0;
    };
    struct Restored {
        RestoreReason reason = RestoreReason::start;
        bool verified = true;
    };
    struct Rejected {
        FanHelperError error;
    };
    struct Tripped {
        std::optional<float> celsius;
        ThermalTrip reason = ThermalTrip::critical;
    };
    struct WriteFailed {
        std::string key;
        ConfirmedWrite outcome;
    };
    using Event =
        std::variant<Started, Unsupported, Manual, Automatic, Restored, Rejected, Tripped, WriteFailed>;

    Event event;

    /// The line written to the log, byte for byte.
    std::string text() const;
    FanLogLevel level() const noexcept;
};

/// The text of a helper error in the log: its case name, and for outOfRange and smcError the
/// payload: "outOfRange(minimum: 800.0, maximum: 950.5)", "smcError(code: 241)". Floats in their
/// shortest exact decimal form with at least one digit after the point.
std::string logText(const FanHelperError& error);

/// What the fan controller does to the world besides the controller: its timers, its log and the
/// end of the process. The daemon implements it; called with the controller's lock held.
class HelperFanControllerEffects {
public:
    using Duration = std::chrono::duration<double>;

    virtual ~HelperFanControllerEffects() = default;
    /// Starts `timer` to fire once after `delay`, replacing one of the same kind that runs.
    virtual void arm(FanTimer timer, Duration delay) = 0;
    /// Stops `timer` if it runs.
    virtual void cancel(FanTimer timer) = 0;
    /// Writes one log event.
    virtual void record(const FanLog& log) = 0;
    /// Ends the process (status 0, after logging "leaving").
    virtual void leave() = 0;
};

}  // namespace varnel
