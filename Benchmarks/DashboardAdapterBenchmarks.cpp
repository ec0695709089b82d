// The dashboard adapter's cost per batch (the Time column, per apply): a full batch that changes every
// figure, and the same batch again, which must write nothing and allocate nothing.
#include <benchmark/benchmark.h>

#include "App/Sampling/DashboardAdapter.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Support/AllocationCounter.h"
#include "Support/MadeUpBatch.h"

namespace varnel {
namespace dashboard_adapter_benchmarks {

// Every part the dashboard shows, with two core levels, addresses, every process list and long
// names.
sampling::SampleBatch fullBatch(int second, double load) {
    return bench::madeUpBatch(second, load,
                              {.twoCoreLevels = true,
                               .interfaces = {"enp0s31f6", "wlp2s0", "tun0"},
                               .interfaceName = "Interface with a long name",
                               .interfaceAddresses = {"fe80::1234:5678:9abc:def0"},
                               .volumes = {"/", "/home", "/boot/efi"},
                               .volumeName = "A volume with a long name",
                               .processPrefix = "a-process-with-a-long-name-",
                               .everyProcessList = true});
}

std::optional<std::string> lookup(std::int32_t pid) {
    if (pid % 2 == 0) return "org.example.ApplicationWithALongIdentifier";
    return std::nullopt;
}

void BM_ApplyFullBatch(benchmark::State& state) {
    DashboardModel model;
    MetricsStore store;
    DashboardAdapter adapter(model, lookup);
    std::vector<sampling::SampleBatch> batches;
    for (int i = 0; i < 64; ++i)
        batches.push_back(fullBatch(2 * i, 0.1 + 0.8 * (i % 7) / 7.0));
    for (const sampling::SampleBatch& batch : batches)
        store.ingest(batch);  // histories full, as in a steady run
    std::size_t n = 0;
    for (auto _ : state) {
        adapter.apply(store, batches[n++ % batches.size()]);
    }
}
BENCHMARK(BM_ApplyFullBatch);

void BM_ApplyUnchangedBatch(benchmark::State& state) {
    DashboardModel model;
    MetricsStore store;
    DashboardAdapter adapter(model, lookup);
    const sampling::SampleBatch batch = fullBatch(0, 0.5);
    store.ingest(batch);
    adapter.apply(store, batch);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        adapter.apply(store, batch);
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    state.counters["allocs/apply"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_ApplyUnchangedBatch);

}  // namespace dashboard_adapter_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
