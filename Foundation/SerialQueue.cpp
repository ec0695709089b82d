#include "Foundation/SerialQueue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <semaphore>
#include <string>

#include "Foundation/Diagnostics.h"

namespace varnel {

namespace {

// Linux thread names hold 15 bytes and a terminating zero.
constexpr std::size_t maxThreadNameBytes = 15;

}  // namespace

SerialQueue::SerialQueue(const std::string& name, int niceness) {
    std::binary_semaphore started(0);
    const std::string threadName = name.substr(0, maxThreadNameBytes);
    thread_ = std::thread([this, &started, &threadName, niceness] {
        pthread_setname_np(pthread_self(), threadName.c_str());
        const pid_t tid = gettid();
        if (niceness != 0) {
            errno = 0;
            const int base = getpriority(PRIO_PROCESS, tid);
            if (errno == 0 && setpriority(PRIO_PROCESS, tid, base + niceness) != 0) {
                Diagnostics::standardError().warning("thread " + threadName + " keeps its priority");
            }
        }
        threadID_ = tid;
        // run() marks the loop current only once it runs; until then posts from this thread
        // merely cost a spurious wake-up.
        started.release();
        loop_.run();
    });
    started.acquire();
}

SerialQueue::~SerialQueue() {
    loop_.stop();
    thread_.join();
}

}  // namespace varnel
