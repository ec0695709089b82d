// VarnelHelper: the fan-control helper, a root daemon started by its socket.
//
//     VarnelHelper [configuration]                      serve (socket activation, else the path)
//     VarnelHelper --restore-automatic [configuration]  every fan back to automatic, then exit
//
// The configuration defaults to /etc/varnel/helper.json and must be trusted. The restore runs
// after every end of the daemon (the unit's ExecStopPost, the supervisor), so that a helper killed
// without a chance to restore (SIGKILL, the OOM killer) leaves no fan manual.
//
// The back end is the machine's hwmon fans, or a simulated controller over a key table whose
// values live in a state file (development machines and tests).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FanHelper/CrashRestore.h"
#include "FanHelper/FanWriteProcedure.h"
#include "FanHelper/HelperConfiguration.h"
#include "FanHelper/HelperDaemon.h"
#include "FanHelper/SMCClient.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/FanHardwareGate.h"
#include "Platform/Linux/HwmonFanSMC.h"
#include "Platform/Service/HelperEntry.h"
#include "Platform/Service/ServiceLog.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"

namespace {

using namespace varnel;

/// The controller, the chip the start line names and the chip's write recipe, with the crash
/// restore prepared for it.
struct Backend {
    std::unique_ptr<FanSMC> smc;
    std::string chip;
    std::optional<FanWriteProcedure> procedure;
};

/// A machine without fans or sensors the helper can use: no key, no write. The helper stays up
/// on it and answers that manual control is not supported, rather than ending at every start.
class NoFanSMC final : public FanSMC {
public:
    std::optional<FanSMCKeyInfo> keyInfo(SMCKey) override { return std::nullopt; }
    std::optional<SMCBytes> read(SMCKey, SMCKeyInfo) override { return std::nullopt; }
    SMCWriteOutcome write(SMCKey, std::uint32_t, const SMCBytes&) override {
        return SMCWriteOutcome::callFailed();
    }
};

std::optional<Backend> hwmonBackend(const HelperConfiguration& configuration, const Diagnostics& log) {
    auto smc = HwmonFanSMC::make(configuration.sysfsRoot);
    if (!smc) {
        log.error(linuxLogText("the SMC cannot be opened"));
        return Backend{std::make_unique<NoFanSMC>(), helperChipBrand(configuration.cpuinfo), std::nullopt};
    }
    // The gate the application applies too: every fan of an allowed driver, each with a mode and
    // an rpm target.
    std::optional<FanWriteProcedure> procedure;
    if (fanHardwareVerified(smc->fans(), configuration.allowList)) procedure = FanWriteProcedure::hwmon();
    const auto modeFiles = smc->modeFiles();
    prepareCrashRestore(modeFiles);
    return Backend{std::move(smc), helperChipBrand(configuration.cpuinfo), std::move(procedure)};
}

/// The simulated controller of the fixture's machine, going on from the state file an earlier
/// run left (so that a restore after a crash sees the fans it left manual), else from the
/// fixture's values.
std::optional<Backend> simulatedBackend(const HelperConfiguration& configuration, const Diagnostics& log) {
    auto table = SimulatedSMCKeyTable::fromFile(configuration.fixture);
    if (!table) {
        log.error("could not start: " + table.error());
        return std::nullopt;
    }
    std::string chip = table->brand;
    auto device = std::make_shared<SimulatedSMCDevice>(std::move(*table));
    for (const auto& fault : configuration.faults) {
        const auto key = SMCKey::fromText(fault.key);
        if (!key) {
            log.error("could not start: no key " + fault.key);
            return std::nullopt;
        }
        device->setFault(*key, {.refuseWrites = fault.refuseWrites,
                                .readBackOffset = fault.readBackOffset,
                                .staleReads = fault.staleReads});
    }
    if (!device->resumeFrom(configuration.stateFile) && !device->shareThrough(configuration.stateFile)) {
        log.error("could not start: " + configuration.stateFile + " cannot be made");
        return std::nullopt;
    }
    auto client = SMCClient::open(device);
    if (!client) {
        log.error(linuxLogText("the SMC cannot be opened"));
        return std::nullopt;
    }
    auto procedure = FanWriteProcedure::forChip(chip);
    if (procedure) prepareCrashRestore(*client, procedure->automaticValue);
    return Backend{std::move(client), std::move(chip), std::move(procedure)};
}

/// Locks the controller for the life of the process (flock, exclusive, its descriptor left open):
/// the simulated controller's state file's lock file, or the machine's hwmon class folder.
std::expected<void, std::string> holdControllerLock(const HelperConfiguration& configuration) {
    const bool simulated = configuration.backend == "simulated";
    const std::string path =
        simulated ? configuration.stateFile + ".lock"
                  : (std::filesystem::path(configuration.sysfsRoot) / "sys/class/hwmon").string();
    const int fd = simulated ? open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                             : open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A machine without the hwmon class has no fans to share.
    if (fd < 0)
        return simulated ? std::unexpected(path + ": " + std::strerror(errno))
                         : std::expected<void, std::string>{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return std::unexpected("another fan helper drives these fans");
        return std::unexpected(path + ": " + std::strerror(error));
    }
    return {};
}

int run(int argc, char** argv, int terminationSignal) {
    const Diagnostics log = serviceLog();
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool restoreOnly = !arguments.empty() && arguments.front() == "--restore-automatic";
    if (restoreOnly) arguments.erase(arguments.begin());
    if (arguments.size() > 1) {
        log.error("could not start: usage: VarnelHelper [--restore-automatic] [configuration]");
        return 1;
    }
    const auto configuration = loadHelperConfiguration(arguments.empty() ? defaultHelperConfigurationPath
                                                                         : std::string(arguments[0]));
    if (!configuration) {
        log.error("could not start: " + configuration.error());
        return 1;
    }
    // Before anything touches the fans: one helper drives a controller, and a restore waits for
    // no other helper's fans.
    if (auto locked = holdControllerLock(*configuration); !locked) {
        log.error("could not start: " + locked.error());
        return 1;
    }
    auto backend = configuration->backend == "simulated" ? simulatedBackend(*configuration, log)
                                                         : hwmonBackend(*configuration, log);
    if (!backend) return 1;
    installCrashHandler();

    RunLoop loop;
    HelperDaemon daemon(loop, *backend->smc, log, helperVersion(), backend->chip,
                        std::move(backend->procedure));
    if (restoreOnly) {
        daemon.discover();
        return 0;
    }
    return serveHelper(loop, daemon, log, configuration->socket, terminationSignal,
                       configuration->application);
}

}  // namespace

int main(int argc, char** argv) { varnel::helperMain(argc, argv, run); }
