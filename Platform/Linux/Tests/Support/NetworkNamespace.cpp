/*
 * Runs test bodies on a throwaway thread inside a new network namespace. It also spawns shell
 * commands and waits for their exit status.
 */
#include "Platform/Linux/Tests/Support/NetworkNamespace.h"

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace varnel::test {

bool inFreshNetworkNamespace(const std::function<void()>& body) {
    bool entered = false;
    // A namespace entered by one thread is that thread's only; it goes away with the thread.
    std::thread thread([&] {
        // unshare fails without the privilege; entered then stays false and body is never run.
        if (unshare(CLONE_NEWNET) != 0) return;
        entered = true;
        body();
    });
    // The lambda captures by reference, so entered is read only after the join.
    thread.join();
    return entered;
}

bool shell(const std::string& command) {
    // The PATH is set inside the command itself, so tools such as ip are found whatever the test's
    // environment holds.
    const std::string withPath = "PATH=/usr/sbin:/sbin:/usr/bin:/bin; " + command;
    const char* arguments[] = {"/bin/sh", "-c", withPath.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0)
        return false;
    int status = 0;
    // waitpid is retried until it succeeds, for example after an interrupted call.
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace varnel::test
