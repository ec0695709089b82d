// varnel-energy-sampler: reads the RAPL energy counters that only root may read and publishes
// them for every local user, while the energy helper keeps it running.
//
//     varnel-energy-sampler --samplers cpu_power -i <interval ms> -n <samples>
//
// Any other command line exits 64. The powercap folder and the snapshot's path come from
// varnel-energy-sampler.json beside the program when that file is trusted, else
// /sys/class/powercap and /run/varnel/energy-counters.
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "EnergyHelper/Sampler/EnergySampler.h"
#include "Platform/Service/ServiceLog.h"
#include "Platform/Service/ServiceSignals.h"

int main(int argc, char** argv) {
    using namespace varnel;
    const Diagnostics log = serviceLog();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto parsed = parseSamplerArguments(arguments);
    if (!parsed) {
        log.error("usage: varnel-energy-sampler --samplers cpu_power -i <interval ms> -n <samples>");
        return samplerUsageStatus;
    }
    const int terminationSignal = blockTerminationSignal();
    if (terminationSignal < 0) {
        log.error("SIGTERM cannot be read");
        return 1;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto paths =
        samplerPaths(error ? std::string() : (executable.parent_path() / samplerConfigurationName).string());
    if (!paths) {
        log.error(paths.error());
        return 1;
    }
    return runEnergySampler(*parsed, *paths, terminationSignal, log);
}
