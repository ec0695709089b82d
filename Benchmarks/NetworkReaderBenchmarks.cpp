#include <benchmark/benchmark.h>

#include <chrono>

#include "Platform/Linux/LinuxReaders.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace network_reader_benchmarks {

/// Allocations that belong to the returned sample itself: the interface list, every address list
/// that is not empty, and every text too long to sit inside its string.
std::uint64_t ownStorage(const sampling::NetworkSample& s) {
    const auto longText = [](const std::string& text) -> std::uint64_t { return text.size() > 15; };
    std::uint64_t count = !s.interfaces.empty();
    for (const sampling::NetworkInterfaceSample& i : s.interfaces) {
        count += longText(i.id) + (i.displayName ? longText(*i.displayName) : 0);
        count += !i.ipv4Addresses.empty() + !i.ipv6Addresses.empty();
        for (const std::string& a : i.ipv4Addresses)
            count += longText(a);
        for (const std::string& a : i.ipv6Addresses)
            count += longText(a);
    }
    return count;
}

/// Network reads of the running system, `rescan` asking for a rebuild of the interface list
/// before each. The first read (the first rebuild, buffers) is a warm-up and is not measured.
void networkRead(benchmark::State& state, bool rescan) {
    LinuxReaders readers = makeLinuxReaders();
    NetworkProvider& network = *readers.network;
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.maxBaselineAge = std::chrono::hours(1);
    network.sample(c);

    double microseconds = 0;
    std::uint64_t extraAllocations = 0;
    std::uint64_t interfaces = 0;
    for (auto _ : state) {
        // Small steps, so a steady run stays within one rescan interval (300 s).
        c.instant += std::chrono::milliseconds(1);
        if (rescan) network.changeFlag()->raise();
        const std::uint64_t allocationsBefore = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        std::optional<sampling::NetworkSample> s = network.sample(c);
        const auto end = std::chrono::steady_clock::now();
        const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
        const std::uint64_t own = s ? ownStorage(*s) : 0;
        extraAllocations += allocations > own ? allocations - own : 0;
        microseconds += std::chrono::duration<double, std::micro>(end - start).count();
        interfaces += s ? s->interfaces.size() : 0;
        benchmark::DoNotOptimize(s);
    }
    const auto perRead = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["us_per_read"] = perRead(microseconds);
    state.counters["extra_allocs_per_read"] = perRead(static_cast<double>(extraAllocations));
    state.counters["interfaces_per_read"] = perRead(static_cast<double>(interfaces));
    state.counters["watched"] = static_cast<double>(network.tracked().size());
}

/// A steady read: one read of the counters of every watched interface.
void BM_NetworkRead(benchmark::State& state) { networkRead(state, false); }
/// A read that rebuilds the list first (after a change notification).
void BM_NetworkReadWithRescan(benchmark::State& state) { networkRead(state, true); }

BENCHMARK(BM_NetworkRead);
BENCHMARK(BM_NetworkReadWithRescan);

}  // namespace network_reader_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
