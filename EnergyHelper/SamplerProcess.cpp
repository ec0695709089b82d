#include "EnergyHelper/SamplerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace varnel {
namespace {

constexpr int utilityNice = 10;

/// posix_spawn with every attribute above; runs on a thread of its own, whose nice value the child
/// inherits (on Linux the nice value belongs to the thread).
pid_t spawnNow(const std::string& path) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return -1;
    }
    // Every bit, not sigfillset: glibc's full set leaves out its two internal signals, and its
    // posix_spawn then hands them to the child ignored, which the exec keeps.
    sigset_t every;
    std::memset(&every, 0xff, sizeof every);
    sigset_t none;
    sigemptyset(&none);
    const bool prepared =
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &every) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_addchdir_np(&actions, "/") == 0 &&
        // glibc has no close-on-exec-by-default flag: the listening socket, the sessions and the
        // sleep inhibitor must not reach the tool.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t pid = -1;
    if (prepared) {
        std::string arguments[] = {path, "--samplers", "cpu_power", "-i", "2000", "-n", "60"};
        char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(),
                        arguments[4].data(), arguments[5].data(), arguments[6].data(), nullptr};
        char* environment[] = {nullptr};
        if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environment) != 0) pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

}  // namespace

pid_t spawnSampler(const std::string& path) {
    pid_t pid = -1;
    std::thread([&] {
        // The thread ends right after: nothing else runs at this priority.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), utilityNice);
        pid = spawnNow(path);
    }).join();
    return pid;
}

std::optional<ChildExit> childExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    if (WIFSIGNALED(status)) return ChildExit::signaled(WTERMSIG(status));
    return ChildExit::exited(WEXITSTATUS(status));
}

}  // namespace varnel
