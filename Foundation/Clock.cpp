#include "Foundation/Clock.h"

#include <time.h>

namespace varnel {

ContinuousClock::time_point ContinuousClock::now() noexcept {
    timespec ts{};
    // CLOCK_BOOTTIME cannot fail with a valid timespec pointer on any kernel this runs on.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point(duration(static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
}

}  // namespace varnel
