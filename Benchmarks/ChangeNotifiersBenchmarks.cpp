#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Linux/NetworkChangeMonitor.h"
#include "Platform/Linux/UeventNotifier.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace change_notifiers_benchmarks {

using namespace std::string_view_literals;

// Datagrams as the kernel sends them: one that is watched and one of the many that are not
// (creating one virtual network interface sends dozens of those).
constexpr auto blockChange =
    "change@/devices/virtual/block/loop0\0ACTION=change\0DEVPATH=/devices/virtual/block/loop0\0"
    "SUBSYSTEM=block\0SYNTH_UUID=0\0MAJOR=7\0MINOR=0\0DEVNAME=loop0\0DEVTYPE=disk\0DISKSEQ=1\0SEQNUM=1155\0"sv;
constexpr auto queueAdd =
    "add@/devices/virtual/net/v1/queues/rx-0\0ACTION=add\0DEVPATH=/devices/virtual/net/v1/queues/rx-0\0"
    "SUBSYSTEM=queues\0SEQNUM=1190\0"sv;

// The work of the uevent handler per datagram: parse it and raise the flags of its subsystem.
void handleUevent(benchmark::State& state, std::string_view datagram) {
    const std::vector<SubsystemFlag> watched{{"block", std::make_shared<ChangeFlag>()},
                                             {"power_supply", std::make_shared<ChangeFlag>()}};
    const std::uint64_t allocationsBefore = bench::allocationCount();
    for (auto _ : state) {
        raiseFlagsForUevent(datagram, watched);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_datagram"] =
        benchmark::Counter(static_cast<double>(bench::allocationCount() - allocationsBefore),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(handleUevent, watched_block, blockChange);
BENCHMARK_CAPTURE(handleUevent, unwatched_queue, queueAdd);

// The network change monitor's work per burst of reports: dump the routes and addresses of this
// machine and compute the global state.
void readGlobalNetworkState(benchmark::State& state) {
    auto requests = NetlinkSocket::requesting();
    if (!requests) {
        state.SkipWithError("no rtnetlink socket");
        return;
    }
    for (auto _ : state) {
        auto result = NetworkChangeMonitor::readState(*requests);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(readGlobalNetworkState)->Unit(benchmark::kMicrosecond);

}  // namespace change_notifiers_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
