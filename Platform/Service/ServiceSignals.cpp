/*
 * Turns SIGTERM into a readable descriptor for the daemon's loop. The signal must be blocked
 * before the signalfd is made, or it is delivered normally instead of queued.
 */
#include "Platform/Service/ServiceSignals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>

namespace varnel {

int blockTerminationSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return -1;
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

bool readTerminationSignal(int fd) {
    bool terminated = false;
    signalfd_siginfo info{};
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        terminated = terminated || info.ssi_signo == SIGTERM;
    return terminated;
}

}  // namespace varnel
