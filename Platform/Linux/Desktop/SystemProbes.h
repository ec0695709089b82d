#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Desktop/UpdateProbes.h"

namespace varnel {

/// The update probes that read this machine.
///
/// `networkCost()` asks NetworkManager over the system bus, on a serial queue of its own
/// ("com.ostrand.VarnelZuvuz.updates.path", its thread "updates.path"), without ever blocking the
/// caller's thread: a connected-site or connected-global state is a usable path, costly when the
/// connection is metered (yes or guess-yes), and any other state is none. Where NetworkManager
/// cannot be asked (no bus, nobody owns its name, an error answer) a default route of either
/// family in the routing table (rtnetlink) is a normal path and no default route is none; Linux
/// has no constrained networks. Without an answer 2.0 s after the question, the answer is
/// `unavailable`. The first answer wins (`OnceFlag`); the caller resumes on its own executor
/// (the main executor in the application).
///
/// `batteryAllowsCheck()` reads the power supply class once (`readPowerSources`) and applies
/// `BatteryRule`.
class SystemProbes final : public UpdateProbes {
public:
    /// Where the probes look: the bus NetworkManager is asked on (none: the system bus), the root
    /// folder of the power supply class ("/" for the machine) and how long to wait for an answer.
    struct Sources {
        std::optional<std::string> busAddress;
        std::string root = "/";
        std::chrono::milliseconds answerTimeout{2000};
    };

    /// The probe's queue, as the log names it, and the short name of its thread.
    static constexpr std::string_view pathQueueLabel = "com.ostrand.VarnelZuvuz.updates.path";
    static constexpr std::string_view pathThreadName = "updates.path";

    SystemProbes() = default;
    explicit SystemProbes(Sources sources) : sources_(std::move(sources)) {}

    Task<NetworkCost> networkCost() override;
    bool batteryAllowsCheck() override;

private:
    Sources sources_;
};

}  // namespace varnel
