/*
 * Turns the fan controller's log events and write outcomes into the exact line and level written
 * to the log. FanLog::text dispatches on the event variant and relies on logText for refused
 * requests, on toString for restore reasons and trips, and on ConfirmedWrite::text for failed
 * writes. floatText and hexText format the numbers these lines carry.
 */
#include "FanHelper/HelperFanControllerEffects.h"

#include <charconv>
#include <cmath>

#include "Foundation/Overloaded.h"

namespace varnel {

namespace {

/// Shortest round trip in positional form, with ".0" added when no digit follows a point.
std::string floatText(float value) {
    // Non-finite values are returned by name before formatting, because the ".0" step below would
    // otherwise turn a bare "inf" into "inf.0".
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char buffer[64];
    // Fixed format with no precision gives the shortest digits that read back as the same float,
    // never an exponent. The largest float written out in full is 39 digits plus a sign, so 64
    // bytes is enough.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole number gains ".0", so 800 becomes "800.0", while 950.5 is left as it is.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string hexText(std::uint8_t code) {
    char buffer[4];
    // Lowercase hex with no padding: 0x84 gives "84" and 5 gives "5". The 4-byte buffer holds the
    // two digits any byte needs.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, code, 16);
    return {buffer, result.ptr};
}

}  // namespace

std::string ConfirmedWrite::text() const {
    switch (kind) {
        case Kind::kept:
            return {};
        case Kind::refused:
            return linuxLogText("refused by the SMC") + " (0x" + hexText(code) + ")";
        case Kind::notKept:
            return "not kept after retrying; last read " +
                   (lastRead ? lastRead->prefix(4) : std::string("nothing"));
        case Kind::callFailed:
            return "call failed";
    }
    // This is reached only for a value outside the named cases, which yields empty text.
    return {};
}

std::string_view toString(RestoreReason reason) noexcept {
    switch (reason) {
        case RestoreReason::start:
            return "start";
        case RestoreReason::requested:
            return "requested";
        case RestoreReason::clientGone:
            return "clientGone";
        case RestoreReason::leaseExpired:
            return "leaseExpired";
        case RestoreReason::sleep:
            return "sleep";
        case RestoreReason::terminated:
            return "terminated";
        case RestoreReason::thermal:
            return "thermal";
        case RestoreReason::failedWrite:
            return "failedWrite";
    }
    return {};
}

std::string_view toString(ThermalTrip trip) noexcept {
    switch (trip) {
        case ThermalTrip::slowFanWhileHot:
            return "slowFanWhileHot";
        case ThermalTrip::critical:
            return "critical";
        case ThermalTrip::unreadable:
            return "unreadable";
    }
    return {};
}

std::string logText(const FanHelperError& error) {
    std::string text(toString(error.kind()));
    // Only these two kinds carry a payload; every other error is logged by its case name alone.
    if (error.kind() == FanHelperError::Kind::outOfRange) {
        text += "(minimum: " + floatText(error.minimum()) + ", maximum: " + floatText(error.maximum()) + ")";
    } else if (error.kind() == FanHelperError::Kind::smcError) {
        text += "(code: " + std::to_string(error.code()) + ")";
    }
    return text;
}

std::string FanLog::text() const {
    return std::visit(
        Overloaded{
            [](const Started& e) {
                return "started: " + e.chip + ", " + std::to_string(e.fans) + " fan(s), manual control " +
                       (e.supported ? "supported" : "not supported");
            },
            [](const Unsupported& e) { return "write catalog does not fit: " + e.reason; },
            [](const Manual& e) {
                // A non-finite rpm is logged as 0 so the cast to long stays defined. Fractions are
                // cut toward zero, so 1200.9 logs as "1200 rpm".
                const long rpm = std::isfinite(e.rpm) ? static_cast<long>(e.rpm) : 0;
                return "fan " + std::to_string(e.fan) + " manual at " + std::to_string(rpm) + " rpm";
            },
            [](const Automatic& e) { return "fan " + std::to_string(e.fan) + " automatic"; },
            [](const Restored& e) {
                return "every fan automatic (" + std::string(toString(e.reason)) + ")" +
                       (e.verified ? "" : ", NOT verified");
            },
            [](const Rejected& e) { return "request rejected: " + logText(e.error); },
            [](const Tripped& e) {
                const std::string reading =
                    e.celsius ? std::to_string(static_cast<long>(*e.celsius)) + " °C" : "no reading";
                return "thermal protection (" + std::string(toString(e.reason)) + "): " + reading +
                       "; back to automatic";
            },
            [](const WriteFailed& e) { return "write of " + e.key + " " + e.outcome.text(); },
        },
        event);
}

FanLogLevel FanLog::level() const noexcept {
    // The generic lambda must stay last and catches every event not listed before it, so any new
    // event type defaults to info.
    return std::visit(Overloaded{
                          [](const Unsupported&) { return FanLogLevel::standard; },
                          [](const Rejected&) { return FanLogLevel::standard; },
                          [](const Tripped&) { return FanLogLevel::error; },
                          [](const WriteFailed&) { return FanLogLevel::error; },
                          [](const auto&) { return FanLogLevel::info; },
                      },
                      event);
}

}  // namespace varnel
