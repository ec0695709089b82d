// VarnelEnergyHelper: the energy-counter helper, a root daemon started by its socket. While the
// application holds a lease it keeps varnel-energy-sampler running, which publishes the RAPL
// counters that only root may read.
//
//     VarnelEnergyHelper [configuration]     serve (socket activation, else the configured path)
//
// The configuration defaults to /etc/varnel/energy-helper.json and must be trusted.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "EnergyHelper/EnergyHelperConfiguration.h"
#include "EnergyHelper/EnergyHelperDaemon.h"
#include "EnergyHelper/Sampler/PowercapZones.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/HelperEntry.h"
#include "Platform/Service/ServiceLog.h"
#include "Platform/Service/TrustedConfiguration.h"

namespace {

using namespace varnel;

int run(int argc, char** argv, int terminationSignal) {
    const Diagnostics log = serviceLog();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() > 1) {
        log.error("could not start: usage: VarnelEnergyHelper [configuration]");
        return 1;
    }
    const auto configuration = loadEnergyHelperConfiguration(
        arguments.empty() ? defaultEnergyHelperConfigurationPath : std::string(arguments[0]));
    if (!configuration) {
        log.error("could not start: " + configuration.error());
        return 1;
    }
    RunLoop loop;
    // The machine is supported when it has a package zone: only then are there counters to keep.
    EnergyHelperDaemon daemon(loop, log, configuration->sampler, hasPackageZone(configuration->powercapRoot),
                              helperVersion());
    if (auto kept = daemon.keepLogLimitsIn(configuration->logLimits); !kept)
        log.warning(kept.error() + ": the limits of peers' lines last this process only");
    return serveHelper(loop, daemon, log, configuration->socket, terminationSignal,
                       configuration->application);
}

}  // namespace

int main(int argc, char** argv) { varnel::helperMain(argc, argv, run); }
