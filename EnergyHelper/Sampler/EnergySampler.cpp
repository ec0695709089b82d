/*
 * Runs the sampler. It arms one timerfd on CLOCK_BOOTTIME for absolute deadlines measured from the
 * run's start, and polls it together with the SIGTERM signalfd. At each deadline it reads the
 * zones into an EnergySnapshot and publishes it through writeFileAtomically. The zone list is
 * fixed at the first sample. The extra wait after the last sample only marks the end of the run.
 */
#include "EnergyHelper/Sampler/EnergySampler.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "EnergyHelper/Sampler/EnergySnapshot.h"
#include "Platform/Service/ServiceSignals.h"

namespace varnel {
namespace {

// Nanoseconds on the same clock as the timer, so a deadline built from it can be handed straight
// to timerfd_settime; CLOCK_BOOTTIME keeps counting through suspend. For example, 12 s and 5 ns
// give 12,000,000,005.
std::int64_t bootTime() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

enum class Wait { due, terminated, failed };

/// Sleeps until the absolute boot time `deadline` (ns), or until SIGTERM.
Wait waitUntil(int timer, int terminationSignal, std::int64_t deadline) {
    // it_interval stays zero, so the timer fires once per call; the deadline 12,000,000,005 splits
    // into 12 s and 5 ns.
    itimerspec when{};
    when.it_value.tv_sec = deadline / 1'000'000'000;
    when.it_value.tv_nsec = deadline % 1'000'000'000;
    if (timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr) != 0) return Wait::failed;
    while (true) {
        pollfd entries[2] = {{.fd = timer, .events = POLLIN, .revents = 0},
                             {.fd = terminationSignal, .events = POLLIN, .revents = 0}};
        // poll has no timeout because the timer bounds the wait; a signal that interrupts poll
        // just restarts it.
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Wait::failed;
        }
        // The termination signal is checked first, so a SIGTERM that arrives with a due deadline
        // ends the run instead of taking another sample; if readTerminationSignal returns false,
        // the wait goes on.
        if (entries[1].revents != 0 && readTerminationSignal(terminationSignal)) return Wait::terminated;
        if (entries[0].revents != 0) {
            std::uint64_t expirations = 0;
            // The timer is non-blocking, so a failed or short read goes back to poll instead of
            // counting as due.
            if (read(timer, &expirations, sizeof expirations) == sizeof expirations) return Wait::due;
        }
    }
}

}  // namespace

int runEnergySampler(const SamplerArguments& arguments, const SamplerPaths& paths, int terminationSignal,
                     const Diagnostics& log) {
    const int timer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer < 0) {
        log.error("no timer on the boot clock");
        return 1;
    }
    // For example, -i 2000 gives 2,000,000,000 ns.
    const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(arguments.interval).count();
    const std::int64_t start = bootTime();
    std::vector<PowercapZone> zones;
    int status = 0;
    // There are count + 1 deadlines at start + sample × interval. With 100 ms and 3, they fall at
    // 0, 100, 200 and 300 ms: samples 1 to 3 are published at the first three, and the fourth only
    // ends the run. Because every deadline is counted from the start, lateness in one sample does
    // not push back the later ones.
    for (std::uint32_t sample = 0; sample <= arguments.count; ++sample) {
        const auto wait =
            waitUntil(timer, terminationSignal, start + static_cast<std::int64_t>(sample) * interval);
        if (wait == Wait::terminated) {
            // Removing the snapshot on SIGTERM leaves status at 0.
            unlink(paths.snapshot.c_str());
            break;
        }
        if (wait == Wait::failed) {
            log.error("the wait for the next sample failed");
            status = 1;
            break;
        }
        // One interval after the last sample: the run is complete.
        if (sample == arguments.count) break;
        // sample + 1, so each run numbers its samples from 1.
        EnergySnapshot snapshot{.bootTime = bootTime(), .sample = sample + 1, .zones = {}};
        // A zone that does not read at the first sample is left out for the rest of the run, not
        // retried.
        if (sample == 0) {
            for (auto& zone : measuredZones(paths.powercapRoot))
                if (const auto reading = readZone(paths.powercapRoot, zone)) {
                    snapshot.zones.emplace_back(zone, *reading);
                    zones.push_back(std::move(zone));
                }
            if (zones.empty()) {
                log.error("no energy counter reads under " + paths.powercapRoot);
                status = 1;
                break;
            }
        } else {
            for (const auto& zone : zones) {
                const auto reading = readZone(paths.powercapRoot, zone);
                if (!reading) {
                    log.error("the zone " + zone.folder + " no longer reads");
                    status = 1;
                    break;
                }
                snapshot.zones.emplace_back(zone, *reading);
            }
            // The break inside the loop above leaves only that loop, so the failure is checked
            // again here to end the run.
            if (status != 0) break;
        }
        if (auto written = writeFileAtomically(paths.snapshot, snapshot.text()); !written) {
            log.error(written.error());
            status = 1;
            break;
        }
    }
    // Reached on every path once the timer exists, success or failure.
    close(timer);
    return status;
}

}  // namespace varnel
