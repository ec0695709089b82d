#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Core/NetworkProcessProvider.h"
#include "Core/NetworkTrafficMonitor.h"
#include "Platform/Linux/LinuxNetworkFlowSource.h"
#include "Support/AllocationCounter.h"

namespace {

using namespace varnel;
using namespace std::chrono_literals;

void report(benchmark::State& state, std::uint64_t allocations, double items) {
    state.counters["allocs_per_op"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["items"] = items;
}

/// One read of every TCP connection of this machine's namespace (two inet_diag dumps and the
/// interface addresses), as each refresh of the traffic monitor makes it.
void BM_ReadSockets(benchmark::State& state) {
    LinuxNetworkFlowSource source;
    if (!source.open()) {
        state.SkipWithError("no TCP socket diagnostics");
        return;
    }
    std::vector<SocketCounters> sockets;
    source.readSockets(sockets);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.readSockets(sockets));
    }
    report(state, bench::allocationCount() - before, static_cast<double>(sockets.size()));
}

/// The worst holder lookup: a socket no process holds, so every file link of every process is read.
void BM_FindOwnersFullScan(benchmark::State& state) {
    LinuxNetworkFlowSource source;
    const std::uint64_t nobody = ~std::uint64_t{0};
    std::map<std::uint64_t, SocketOwner> owners;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        owners.clear();
        source.findOwners(std::span(&nobody, 1), owners);
    }
    report(state, bench::allocationCount() - before, 0);
}

/// A query of a running monitor in the steady state (connections known, so no holder lookup
/// unless one appeared): the hop to the monitor's queue, one read and the ledger's take.
void BM_MonitorQuery(benchmark::State& state) {
    std::unique_ptr<NetworkTrafficMonitor> monitor =
        NetworkTrafficMonitor::make(std::make_unique<LinuxNetworkFlowSource>());
    if (!monitor) {
        state.SkipWithError("no TCP socket diagnostics");
        return;
    }
    monitor->query(10s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(monitor->query(10s));
    }
}

/// Building a sample from 300 processes in 100 names: grouping, ranking and the top 8 rows. The
/// source hands over a map made before the timed part, so only the reader's own work is counted.
class ManyProcesses final : public NetworkTrafficSource {
public:
    static TrafficByProcess traffic() {
        TrafficByProcess traffic;
        for (std::int32_t pid = 1; pid <= 300; ++pid) {
            traffic[pid] = {"process name " + std::to_string(pid % 100),
                            static_cast<std::uint64_t>(pid) * 1000, static_cast<std::uint64_t>(pid) * 10};
        }
        return traffic;
    }
    std::optional<TrafficByProcess> query(Duration) override { return std::move(next); }
    void stop() override {}

    TrafficByProcess next;
};

void BM_TrafficSample(benchmark::State& state) {
    ManyProcesses* source = nullptr;
    NetworkProcessProvider reader([&source] {
        auto made = std::make_unique<ManyProcesses>();
        source = made.get();
        return made;
    });
    reader.setMinimumInterval(0s);
    SampleContext context;
    context.maxBaselineAge = 1h;
    reader.takeBaseline(context);
    context.instant += 2s;
    source->next = ManyProcesses::traffic();
    reader.sample(context);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        source->next = ManyProcesses::traffic();
        context.instant += 2s;
        state.ResumeTiming();
        const std::uint64_t before = bench::allocationCount();
        std::optional<NetworkProcessSample> sample = reader.sample(context);
        allocations += bench::allocationCount() - before;
        benchmark::DoNotOptimize(sample);
        state.PauseTiming();
        sample.reset();
        state.ResumeTiming();
    }
    report(state, allocations, 300);
}

BENCHMARK(BM_ReadSockets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindOwnersFullScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonitorQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficSample)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
