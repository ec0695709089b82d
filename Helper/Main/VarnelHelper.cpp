// VarnelHelper: the fan-control helper, a root daemon started by its socket.
//
//     VarnelHelper [configuration]                      serve (socket activation, else the path)
//     VarnelHelper --restore-automatic [configuration]  every fan back to automatic, then exit
//
// The configuration defaults to /etc/varnel/helper.json and must be trusted. The restore runs
// after every end of the daemon (the unit's ExecStopPost, the supervisor), so that a helper killed
// without a chance to restore (SIGKILL, the OOM killer) leaves no fan manual.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/RunLoop.h"
#include "Helper/CrashRestore.h"
#include "Helper/FanWriteProcedure.h"
#include "Helper/HelperConfiguration.h"
#include "Helper/HelperDaemon.h"
#include "Platform/Linux/HwmonFanSMC.h"
#include "Platform/Service/HelperEntry.h"
#include "Platform/Service/ServiceLog.h"

namespace {

using namespace varnel;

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
    auto smc = HwmonFanSMC::make(configuration->sysfsRoot);
    if (!smc) {
        log.error(linuxLogText("the SMC cannot be opened"));
        return 1;
    }
    std::vector<std::string> drivers;
    for (const auto& fan : smc->fans())
        drivers.push_back(fan.driver);
    auto procedure = hwmonFanProcedure(drivers, configuration->allowList);
    const auto modeFiles = smc->modeFiles();
    prepareCrashRestore(modeFiles);
    installCrashHandler();

    RunLoop loop;
    HelperDaemon daemon(loop, *smc, log, helperVersion(), helperChipBrand(configuration->cpuinfo),
                        std::move(procedure));
    if (restoreOnly) {
        daemon.discover();
        return 0;
    }
    return serveHelper(loop, daemon, log, configuration->socket, terminationSignal,
                       configuration->application);
}

}  // namespace

int main(int argc, char** argv) { varnel::helperMain(argc, argv, run); }
