/*
 * Builds this machine's desktop services: a NetworkManager network cost reporter and the update
 * probes, both asking the same system bus address.
 */
#include "App/LinuxDesktop.h"

#include <utility>

#include "App/Updates/SystemProbes.h"
#include "Platform/Linux/NetworkManagerCost.h"

namespace varnel {

LinuxDesktop makeLinuxDesktop(LinuxDesktop::Sources sources, Diagnostics diagnostics) {
    LinuxDesktop desktop;
    desktop.networkCost = std::make_shared<NetworkManagerCost>(sources.systemBus, std::move(diagnostics));
    desktop.updateProbes =
        std::make_shared<SystemProbes>(SystemProbes::Sources{.busAddress = sources.systemBus});
    return desktop;
}

}  // namespace varnel
