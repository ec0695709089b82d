#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Foundation/Diagnostics.h"
#include "Foundation/NetworkCost.h"
#include "Updates/UpdateProbes.h"

namespace varnel {

/// The desktop's services that the application's parts take from this machine, all made by
/// `makeLinuxDesktop` so that no part is left with a stand-in that knows nothing: the weather
/// transport and the update check take theirs from here and from nowhere else.
struct LinuxDesktop {
    /// Where the services look.
    struct Sources {
        /// The bus NetworkManager is asked on; none: the system bus (DBUS_SYSTEM_BUS_ADDRESS when
        /// set).
        std::optional<std::string> systemBus;
    };

    /// Whether the network is metered, as NetworkManager says (never without it): asked by the
    /// weather transport before each automatic request.
    std::shared_ptr<NetworkCost> networkCost;
    /// What the update check asks just before it runs: NetworkManager's connection (or the default
    /// route) and the power supply class.
    std::shared_ptr<UpdateProbes> updateProbes;
};

/// This machine's desktop services.
LinuxDesktop makeLinuxDesktop(LinuxDesktop::Sources sources = {},
                              Diagnostics diagnostics = Diagnostics::standardError());

}  // namespace varnel
