// VarnelHelper: the fan-control helper, a root daemon started by its socket.
//
//     VarnelHelper [configuration]                      serve (socket activation, else the path)
//     VarnelHelper --restore-automatic [configuration]  every fan back to automatic, then exit
//
// The configuration defaults to /etc/varnel/helper.json and must be trusted. The restore runs
// after every end of the daemon (the unit's ExecStopPost, the supervisor), so that a helper killed
// without a chance to restore (SIGKILL, the OOM killer) leaves no fan manual; it keeps trying until
// every fan is confirmed automatic.
//
// The back end is the machine's hwmon fans, or a simulated controller over a key table whose
// values live in a state file (development machines and tests).
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FanHelper/ControllerLock.h"
#include "FanHelper/CrashRestore.h"
#include "FanHelper/FanHelperConfiguration.h"
#include "FanHelper/FanHelperDaemon.h"
#include "FanHelper/FanWriteProcedure.h"
#include "FanHelper/SMCClient.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/FanHardwareGate.h"
#include "Platform/Linux/HwmonFanSMC.h"
#include "Platform/Service/HelperEntry.h"
#include "Platform/Service/ServiceLog.h"
#include "Platform/Service/ServiceSignals.h"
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

std::optional<Backend> hwmonBackend(const FanHelperConfiguration& configuration, const Diagnostics& log) {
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
std::optional<Backend> simulatedBackend(const FanHelperConfiguration& configuration, const Diagnostics& log) {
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

// A restore that finds the lock held, or a fan it cannot confirm automatic, tries again after
// this pause, doubled each time up to the longest.
constexpr std::chrono::milliseconds firstRetry{50};
constexpr std::chrono::milliseconds longestRetry{2000};

/// Waits `pause`; false when SIGTERM arrived on `terminationSignal` meanwhile.
bool pauseUnlessTerminated(int terminationSignal, std::chrono::milliseconds pause) {
    const auto end = std::chrono::steady_clock::now() + pause;
    while (true) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return true;
        pollfd entry{.fd = terminationSignal, .events = POLLIN, .revents = 0};
        const int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready == 1 && readTerminationSignal(terminationSignal)) return false;
        if (ready < 0 && errno != EINTR) return true;
    }
}

/// `--restore-automatic`: every fan back to automatic, tried again until it holds. The lock is
/// root's alone, so only another helper can hold it, and that one restores the fans as it ends:
/// the restore waits for it. A lock that is not sound (a file or folder someone else could hold
/// or replace) is not waited for at all. SIGTERM ends the waiting (status 1).
int restoreAutomatic(const FanHelperConfiguration& configuration, int terminationSignal,
                     const Diagnostics& log) {
    auto lock = takeControllerLock(configuration.lock);
    auto pause = firstRetry;
    for (bool told = false; lock.state == ControllerLock::State::busy; told = true) {
        if (!told) log.info("waiting for the fan helper that drives these fans");
        if (!pauseUnlessTerminated(terminationSignal, pause)) {
            log.error("terminated while another fan helper drives these fans");
            return 1;
        }
        pause = std::min(pause * 2, longestRetry);
        lock = takeControllerLock(configuration.lock);
    }
    if (lock.state == ControllerLock::State::unsound)
        log.warning(lock.problem + ": the fans are restored without the lock");
    RunLoop loop;
    std::optional<Backend> backend;
    std::unique_ptr<FanHelperDaemon> daemon;
    pause = firstRetry;
    for (bool retry = false;; retry = true) {
        // Each attempt opens the controller afresh: no file kept open from a refused write. The
        // one before goes only once this one is there, its crash restore prepared.
        auto next = configuration.backend == "simulated" ? simulatedBackend(configuration, log)
                                                         : hwmonBackend(configuration, log);
        if (!next && !retry) return 1;
        if (next) {
            daemon.reset();
            backend = std::move(next);
            if (!retry) installCrashHandler();
            daemon = std::make_unique<FanHelperDaemon>(loop, *backend->smc, log, helperVersion(),
                                                       backend->chip, std::move(backend->procedure));
            // Each end of a run brings a restore: its lines count with the runs'. The serving
            // process says when the file cannot be kept.
            static_cast<void>(daemon->keepLogLimitsIn(configuration.logLimits));
            if (daemon->discover(retry)) return 0;
        }
        if (!pauseUnlessTerminated(terminationSignal, pause)) {
            log.error("terminated with a fan not confirmed automatic");
            return 1;
        }
        pause = std::min(pause * 2, longestRetry);
    }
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
    const auto configuration = loadFanHelperConfiguration(
        arguments.empty() ? defaultFanHelperConfigurationPath : std::string(arguments[0]));
    if (!configuration) {
        log.error("could not start: " + configuration.error());
        return 1;
    }
    if (restoreOnly) return restoreAutomatic(*configuration, terminationSignal, log);
    // Before anything touches the fans: one helper drives a controller.
    if (const auto lock = takeControllerLock(configuration->lock);
        lock.state != ControllerLock::State::held) {
        log.error("could not start: " + (lock.state == ControllerLock::State::busy
                                             ? std::string("another fan helper drives these fans")
                                             : lock.problem));
        return 1;
    }
    auto backend = configuration->backend == "simulated" ? simulatedBackend(*configuration, log)
                                                         : hwmonBackend(*configuration, log);
    if (!backend) return 1;
    installCrashHandler();

    RunLoop loop;
    FanHelperDaemon daemon(loop, *backend->smc, log, helperVersion(), backend->chip,
                           std::move(backend->procedure));
    if (auto kept = daemon.keepLogLimitsIn(configuration->logLimits); !kept)
        log.warning(kept.error() + ": the limits of peers' lines last this process only");
    return serveHelper(loop, daemon, log, configuration->socket, terminationSignal,
                       configuration->application);
}

}  // namespace

int main(int argc, char** argv) { varnel::helperMain(argc, argv, run); }
