// Figures of the sampling thread's executor: how late its timer wakes it, how long a job handed
// over from another thread waits, and what the steady loop allocates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>
#include <vector>

#include "Core/Sampling/SamplingThread.h"
#include "Foundation/Sleep.h"
#include "Foundation/TaskHandle.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace executor_benchmarks {

using namespace std::chrono_literals;
using varnel::ContinuousClock;
using varnel::ContinuousInstant;
using varnel::Duration;

// Reports the 50th and 99th percentiles of `samples` in microseconds.
void reportPercentiles(benchmark::State& state, std::vector<Duration>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double fraction) {
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
        return static_cast<double>(samples[index].count()) / 1e3;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = at(1.0);
}

// Time from a timer's deadline to its callback on the sampling thread (timerfd wake-up plus one
// loop cycle). The loop is idle in its epoll wait when each deadline comes.
void BM_TimerWakeLateness(benchmark::State& state) {
    varnel::SamplingThread thread;
    std::vector<Duration> lateness;
    lateness.reserve(static_cast<std::size_t>(state.max_iterations));
    std::binary_semaphore fired(0);
    for (auto _ : state) {
        const ContinuousInstant deadline = ContinuousClock::now() + 2ms;
        thread.scheduleAt(deadline, 0ns, [&, deadline](bool) {
            lateness.push_back(ContinuousClock::now() - deadline);
            fired.release();
        });
        fired.acquire();
    }
    reportPercentiles(state, lateness);
}
BENCHMARK(BM_TimerWakeLateness)->Iterations(1000)->Unit(benchmark::kMillisecond);

// Time from post() on another thread to the start of the job on the idle sampling thread
// (eventfd write, epoll wake, one loop cycle).
void BM_HandOverLatency(benchmark::State& state) {
    varnel::SamplingThread thread;
    std::vector<Duration> latency;
    latency.reserve(static_cast<std::size_t>(state.max_iterations));
    std::binary_semaphore ran(0);
    for (auto _ : state) {
        const ContinuousInstant posted = ContinuousClock::now();
        thread.post([&, posted] {
            latency.push_back(ContinuousClock::now() - posted);
            ran.release();
        });
        ran.acquire();
        // Let the thread go back to sleep, as between real hand-overs.
        state.PauseTiming();
        std::this_thread::sleep_for(200us);
        state.ResumeTiming();
    }
    reportPercentiles(state, latency);
}
BENCHMARK(BM_HandOverLatency)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Jobs posted from another thread once the loop's lists have reached their size: no allocation
// per job (the job fits the function's inline storage; the job lists keep their capacity).
void BM_PostAllocations(benchmark::State& state) {
    varnel::SamplingThread thread;
    std::atomic<std::int64_t> done{0};
    auto settle = [&](std::int64_t expected) {
        while (done.load(std::memory_order_acquire) < expected)
            std::this_thread::yield();
    };
    for (int i = 0; i < 10'000; ++i)
        thread.post([&done] { done.fetch_add(1, std::memory_order_release); });
    settle(10'000);
    const std::uint64_t before = varnel::bench::allocationCount();
    std::int64_t posted = 10'000;
    for (auto _ : state) {
        thread.post([&done] { done.fetch_add(1, std::memory_order_release); });
        ++posted;
    }
    settle(posted);
    const std::uint64_t allocations = varnel::bench::allocationCount() - before;
    state.counters["allocs_per_job"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_PostAllocations);

varnel::Task<> sleepRepeatedly(int count, std::binary_semaphore* done) {
    varnel::Executor& executor = co_await varnel::currentExecutor();
    for (int i = 0; i < count; ++i) {
        // A deadline that has passed: one timer and one posted resumption per round.
        const auto result = co_await varnel::sleepUntil(executor.now(), 0ns);
        benchmark::DoNotOptimize(result);
    }
    done->release();
}

// The worker loop's steady state on the sampling thread: a task sleeping again and again
// (timer added, fired, resumption posted and run). Allocations and time per sleep.
void BM_SleepCycleSteadyLoop(benchmark::State& state) {
    varnel::SamplingThread thread;
    std::binary_semaphore done(0);
    constexpr int warmUp = 1'000;
    constexpr int rounds = 100'000;
    for (auto _ : state) {
        varnel::TaskHandle warm = varnel::spawn(thread, sleepRepeatedly(warmUp, &done));
        done.acquire();
        const std::uint64_t before = varnel::bench::allocationCount();
        const ContinuousInstant start = ContinuousClock::now();
        varnel::TaskHandle task = varnel::spawn(thread, sleepRepeatedly(rounds, &done));
        done.acquire();
        const Duration elapsed = ContinuousClock::now() - start;
        // Spawning the task costs its frame and shared state, spread over all its rounds.
        state.counters["allocs_per_sleep"] =
            static_cast<double>(varnel::bench::allocationCount() - before) / static_cast<double>(rounds);
        state.counters["ns_per_sleep"] = static_cast<double>(elapsed.count()) / static_cast<double>(rounds);
    }
}
BENCHMARK(BM_SleepCycleSteadyLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace executor_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
