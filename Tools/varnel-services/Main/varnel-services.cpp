// varnel-services: starts the helpers on demand where systemd is not PID 1 (development machines,
// CI), as their socket units would, and keeps their registrations.
//
//     varnel-services [configuration]                                   supervise
//     varnel-services approve|deny|forget|status <service> [configuration]   root's answer
//
// The configuration defaults to /etc/varnel/services.json and must be trusted. `approve` enables
// a service (requested by the application or not), `deny` refuses it, `forget` removes its
// registration; a running supervisor takes each change up at once. `status` prints the service's
// registration: notRegistered, requested, enabled, denied, or notFound when the configuration
// has no such service.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/RunLoop.h"
#include "Platform/Service/HelperEntry.h"
#include "Platform/Service/ServiceLog.h"
#include "Platform/Service/Supervisor/ServiceRegistry.h"
#include "Platform/Service/Supervisor/ServiceSupervisor.h"
#include "Platform/Service/Supervisor/SupervisorConfiguration.h"

namespace {

using namespace varnel;

constexpr const char* usage =
    "usage: varnel-services [configuration]\n"
    "       varnel-services approve|deny|forget|status <service> [configuration]\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "varnel-services: %s\n", message.c_str());
    return 1;
}

int answer(const SupervisorConfiguration& configuration, std::string_view command, const std::string& name) {
    const ServiceRegistry registry(configuration.registry);
    if (configuration.find(name) == nullptr) {
        if (command == "status") {
            std::puts("notFound");
            return 0;
        }
        return fail("no service " + name + " in the configuration");
    }
    if (command == "status") {
        const auto states = registry.read();
        if (!states) return fail(states.error());
        const auto found = states->find(name);
        std::puts(
            std::string(toString(found == states->end() ? RegistrationState::notRegistered : found->second))
                .c_str());
        return 0;
    }
    const auto state = command == "approve" ? RegistrationState::enabled
                       : command == "deny"  ? RegistrationState::denied
                                            : RegistrationState::notRegistered;
    if (auto recorded = registry.set(name, state); !recorded) return fail(recorded.error());
    return 0;
}

int run(int argc, char** argv, int terminationSignal) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool isCommand = !arguments.empty() && (arguments[0] == "approve" || arguments[0] == "deny" ||
                                                  arguments[0] == "forget" || arguments[0] == "status");
    const std::size_t fixed = isCommand ? 2 : 0;
    if (arguments.size() < fixed || arguments.size() > fixed + 1 ||
        (!isCommand && !arguments.empty() && arguments[0].starts_with("-"))) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string path =
        arguments.size() > fixed ? std::string(arguments[fixed]) : defaultSupervisorConfigurationPath;
    const auto configuration = loadSupervisorConfiguration(path);
    if (isCommand) {
        if (!configuration) return fail(configuration.error());
        const int status = answer(*configuration, arguments[0], std::string(arguments[1]));
        // The process ends through _exit, which leaves standard output's buffer unwritten.
        std::fflush(stdout);
        return status;
    }

    const Diagnostics log = serviceLog();
    if (!configuration) {
        log.error("could not start: " + configuration.error());
        return 1;
    }
    RunLoop loop;
    ServiceSupervisor supervisor(loop, *configuration, log);
    if (auto started = supervisor.start(terminationSignal); !started) {
        log.error("could not start: " + started.error());
        return 1;
    }
    loop.run();
    log.info("leaving");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { varnel::helperMain(argc, argv, run); }
