#pragma once

#include <functional>
#include <memory>

#include "Platform/Desktop/AppIconSource.h"
#include "Platform/Desktop/DesktopAppearanceSource.h"
#include "Platform/Desktop/LoginItemService.h"
#include "Platform/Desktop/NetworkChanges.h"
#include "Platform/Desktop/NetworkCost.h"
#include "Platform/Desktop/ProcessMonitor.h"
#include "Platform/Desktop/SystemCenters.h"
#include "Platform/Desktop/SystemEvents.h"
#include "Platform/Desktop/UpdateProbes.h"

namespace varnel {

class Executor;
// Declared with the helpers' shell, which both helpers' registrations share.
class HelperRegistration;

/// The desktop's services that the application takes from the machine, all made in one place (on
/// Linux `makeLinuxDesktop`) so that no part is left with a stand-in that knows nothing. The
/// application keeps it for its whole life; each service is there (none is null).
struct Desktop {
    /// The centres the system's events are posted into; the application keeps them, and they
    /// outlive the desktop.
    SystemCenters centers;
    /// The system's events, posted into `centers` while they exist, with the readings behind the
    /// sampling conditions.
    std::unique_ptr<SystemEvents> events;
    /// The desktop's light or dark preference, which the "System" appearance follows.
    std::unique_ptr<DesktopAppearanceSource> appearance;
    /// The switch that starts the application at login.
    std::unique_ptr<LoginItemService> loginItem;
    /// The icons of running processes and of applications, which the process lists show.
    std::shared_ptr<AppIconSource> appIcons;
    /// The desktop's system monitor.
    std::shared_ptr<ProcessMonitor> processMonitor;
    /// Whether the network is metered: asked by the weather transport before each automatic
    /// request.
    std::shared_ptr<NetworkCost> networkCost;
    /// The network's changes, after which the weather asks again.
    std::shared_ptr<NetworkChanges> networkChanges;
    /// What the update check asks just before it runs: the network and the power sources.
    std::shared_ptr<UpdateProbes> updateProbes;
    /// Makes the registration of the privileged helpers with whatever starts them on this machine;
    /// `main` outlives the registration.
    std::function<std::unique_ptr<HelperRegistration>(Executor& main)> helperRegistration;
    /// Whether a login manager runs here that knows the session at the computer's screen, the only
    /// one the helpers act for; read once, when the desktop is made.
    bool loginManagerRuns = true;
};

}  // namespace varnel
