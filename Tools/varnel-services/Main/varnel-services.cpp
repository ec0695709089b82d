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
// has no such service. A change waits at most 1 s for the registry's lock, which only root's
// processes can hold (the supervisor, another of these commands), and ends at once on SIGTERM;
// either way it changes nothing and says why, with status 1. A registry that cannot be read is
// never rewritten: every command says so with status 1, where a copy of its bytes is kept, and
// which answers to give again once it is removed. The copy is made under the lock, so `status` on
// such a registry waits for the lock as a change does.
//
// One supervisor serves a registry: a second one started on it ends with status 1, naming the
// first.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/RunLoop.h"
#include "Platform/Service/HelperEntry.h"
#include "Platform/Service/ServiceLog.h"
#include "Platform/Service/ServiceSignals.h"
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

// How long a change waits for the registry's lock, and how often it tries it meanwhile.
constexpr auto lockPatience = std::chrono::seconds(1);
constexpr int lockRetryMilliseconds = 10;

/// Runs `attempt` until it gives an exit status, trying it again every `lockRetryMilliseconds`
/// while it finds the registry's lock held by another root process (nullopt), until
/// `lockPatience` has passed or SIGTERM came on `terminationSignal`: then the status of
/// `givenUp(terminated)`.
int patiently(const std::function<std::optional<int>()>& attempt,
              const std::function<int(bool terminated)>& givenUp, int terminationSignal) {
    const auto end = std::chrono::steady_clock::now() + lockPatience;
    while (true) {
        if (const auto status = attempt()) return *status;
        if (std::chrono::steady_clock::now() >= end) return givenUp(false);
        pollfd entry{.fd = terminationSignal, .events = POLLIN, .revents = 0};
        const int ready = poll(&entry, 1, lockRetryMilliseconds);
        if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
        if (ready == 1 && readTerminationSignal(terminationSignal)) return givenUp(true);
    }
}

/// Records `state` for `name`, patiently; the exit status.
int record(const ServiceRegistry& registry, const std::string& name, RegistrationState state,
           int terminationSignal) {
    std::string busy;
    return patiently(
        [&]() -> std::optional<int> {
            auto recorded = registry.set(name, state);
            if (recorded) return 0;
            if (!recorded.error().busy) return fail(recorded.error().reason);
            busy = std::move(recorded.error().reason);
            return std::nullopt;
        },
        [&](bool terminated) {
            return fail(terminated ? "terminated (SIGTERM) while waiting for " + registry.lockPath() +
                                         ": nothing changed"
                                   : busy + " for 1 s: nothing changed; try again");
        },
        terminationSignal);
}

/// Prints the state recorded for `name`; when the registry cannot be read, says so and where its
/// bytes are kept, waiting patiently for the lock under which they are copied. The exit status.
int printStatus(const ServiceRegistry& registry, const std::string& name, int terminationSignal) {
    std::string advice;
    return patiently(
        [&]() -> std::optional<int> {
            const auto states = registry.read();
            if (!states) {
                const auto damage = registry.damage();
                if (!damage) return fail(states.error());
                advice = damage->advice(registry.path());
                if (damage->lockBusy) return std::nullopt;
                return fail(advice);
            }
            const auto found = states->find(name);
            std::puts(std::string(
                          toString(found == states->end() ? RegistrationState::notRegistered : found->second))
                          .c_str());
            return 0;
        },
        [&](bool) { return fail(advice); }, terminationSignal);
}

int answer(const SupervisorConfiguration& configuration, std::string_view command, const std::string& name,
           int terminationSignal) {
    const ServiceRegistry registry(configuration.registry);
    if (configuration.find(name) == nullptr) {
        if (command == "status") {
            std::puts("notFound");
            return 0;
        }
        return fail("no service " + name + " in the configuration");
    }
    if (command == "status") return printStatus(registry, name, terminationSignal);
    const auto state = command == "approve" ? RegistrationState::enabled
                       : command == "deny"  ? RegistrationState::denied
                                            : RegistrationState::notRegistered;
    return record(registry, name, state, terminationSignal);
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
        const int status = answer(*configuration, arguments[0], std::string(arguments[1]), terminationSignal);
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
