/*
 * Tests the caller's idle check before each deadline check, every millisecond, so even a zero
 * timeout gets one test.
 */
#include "Foundation/Executor.h"

#include <thread>

namespace varnel {

bool Executor::waitUntilIdle(Duration timeout, const std::function<bool()>& isIdle) {
    const ContinuousInstant deadline = ContinuousClock::now() + timeout;
    for (;;) {
        if (isIdle()) return true;
        if (ContinuousClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace varnel
