/*
 * Lets SIGTERM be handled on the Qt event loop. blockTerminationSignals blocks the signal in the
 * calling thread, and TerminationSignal reads it from a signalfd watched by a socket notifier,
 * calling the handler once per delivery read. The block has to come first: an unblocked signal
 * takes its normal disposition instead of reaching the signalfd. Threads started afterwards
 * inherit the mask.
 */
#include "App/System/TerminationSignal.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <string>

#include "Foundation/Diagnostics.h"

namespace varnel {

namespace {

sigset_t maskBeforeBlocking;
bool blocked = false;

// Runs in a forked child (before any exec): the child starts with the mask the process had before
// SIGTERM was blocked, so a program it executes is not left deaf to SIGTERM.
void restoreMaskInChild() { pthread_sigmask(SIG_SETMASK, &maskBeforeBlocking, nullptr); }

}  // namespace

bool blockTerminationSignals() noexcept {
    // Later calls do nothing, so maskBeforeBlocking keeps the mask from before the first block.
    if (blocked) return true;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    const int error = pthread_sigmask(SIG_BLOCK, &set, &maskBeforeBlocking);
    if (error != 0) {
        Diagnostics::standardError().error(std::string("cannot block SIGTERM: ") + std::strerror(error));
        return false;
    }
    // The child handler runs in every later forked child, so each such child starts with SIGTERM
    // as it was before blocking.
    pthread_atfork(nullptr, nullptr, restoreMaskInChild);
    blocked = true;
    return true;
}

TerminationSignal::TerminationSignal(int number, std::function<void()> handler)
    : number_(number), handler_(std::move(handler)) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    // The descriptor is non-blocking so readSignals can drain it until a read fails.
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        Diagnostics::standardError().error(std::string("cannot watch signal ") + std::to_string(number) +
                                           ": " + std::strerror(errno));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readSignals(); });
}

TerminationSignal::~TerminationSignal() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void TerminationSignal::readSignals() {
    int deliveries = 0;
    signalfd_siginfo info;
    // Every pending delivery is read first. Standard signals sent while one is pending are merged
    // by the kernel, so deliveries counts reads, not sends.
    for (;;) {
        const ssize_t got = ::read(fd_, &info, sizeof info);
        if (got == static_cast<ssize_t>(sizeof info)) {
            ++deliveries;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // EAGAIN: nothing more pending
    }
    for (int i = 0; i < deliveries; ++i) {
        // Handlers run only after the descriptor is drained, so the deliveries already counted do
        // not wake the notifier again.
        if (handler_) handler_();
    }
}

}  // namespace varnel
