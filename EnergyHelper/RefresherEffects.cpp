/*
 * Maps the refresher's stop reasons, child exits and events to the text and level of their log
 * lines. RefresherEvent::text picks one wording per alternative of the event variant. The two
 * lines that name the measurement tool go through linuxLogText, and the ended line then gets its
 * exit description and count filled in by formatted. level groups the same alternatives into info,
 * warning and error, for whatever writes the line through RefresherEffects::record.
 */
#include "EnergyHelper/RefresherEffects.h"

#include "Foundation/Overloaded.h"
#include "Platform/Service/ServiceLog.h"

namespace varnel {
namespace {

/// `format` with its one "%{public}s" and its one "%ld" (in this order) replaced.
std::string formatted(std::string format, std::string_view text, long number) {
    // Only the first occurrence of each placeholder is replaced, and a missing one leaves the text
    // as it is; 10 and 3 are the lengths of "%{public}s" and "%ld". For example, "ended:
    // %{public}s, %ld in 5 min" with "exited(code: 1)" and 2 gives "ended: exited(code: 1), 2 in 5
    // min".
    if (const auto at = format.find("%{public}s"); at != std::string::npos) format.replace(at, 10, text);
    if (const auto at = format.find("%ld"); at != std::string::npos)
        format.replace(at, 3, std::to_string(number));
    return format;
}

}  // namespace

std::string_view toString(StopReason reason) noexcept {
    switch (reason) {
        case StopReason::noLease:
            return "noLease";
        case StopReason::sleep:
            return "sleep";
        case StopReason::terminated:
            return "terminated";
    }
    // Reached only for a value outside the three named cases, such as a cast number; it falls back
    // to the first name so that every call returns text.
    return "noLease";
}

std::string ChildExit::description() const {
    return kind == Kind::exited ? "exited(code: " + std::to_string(value) + ")"
                                : "signaled(" + std::to_string(value) + ")";
}

std::string RefresherEvent::text() const {
    return std::visit(
        Overloaded{
            [](const Refreshing&) { return std::string("refreshing the energy counters"); },
            [](const Stopped& stopped) { return "stopped: " + std::string(toString(stopped.reason)); },
            [](const Rejected& rejected) {
                return "request rejected: " + std::string(toString(rejected.error));
            },
            [](const Ended& ended) {
                return formatted(linuxLogText("powermetrics ended unexpectedly: %{public}s, %ld in 5 min"),
                                 ended.exit.description(), ended.count);
            },
            [](const GaveUp&) {
                return std::string("3 failures in 5 min: not relaunching until the daemon exits");
            },
            [](const CannotRun&) {
                return linuxLogText("powermetrics cannot run here (missing, not Apple's, or spawn failed)");
            },
        },
        event);
}

DiagnosticLevel RefresherEvent::level() const noexcept {
    if (std::holds_alternative<Refreshing>(event) || std::holds_alternative<Stopped>(event))
        return DiagnosticLevel::info;
    if (std::holds_alternative<Rejected>(event)) return DiagnosticLevel::warning;
    return DiagnosticLevel::error;
}

}  // namespace varnel
