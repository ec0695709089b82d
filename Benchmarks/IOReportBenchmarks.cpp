// Cost of one IOReport delta on the sampling thread: a CPU reader over the simulated library with
// 30 subscribed channels (10 cluster state channels of 16 states, "CPU Energy", 9 ANE and 10 DRAM
// counters). The time includes the simulated library's own sample and delta, which copy
// dictionaries as the platform's library would build them.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Platform/Simulated/SimulatedIOReportLibrary.h"
#include "Sensors/Access/IOReportLibrary.h"
#include "Sensors/Access/SensorsBackends.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace io_report_benchmarks {

using varnel::PropertyValue;
using Channel = varnel::SimulatedIOReportLibrary::Channel;

varnel::SimulatedIOReportLibrary thirtyChannels() {
    std::vector<Channel> channels;
    for (int cluster = 0; cluster < 10; ++cluster) {
        Channel channel;
        channel.group = "CPU Stats";
        channel.subgroup = "CPU Complex Performance States";
        channel.name = PropertyValue((cluster < 4 ? "ECPU" : "PCPU") + std::to_string(cluster));
        channel.format = 2;
        channel.stateNames.push_back(PropertyValue("IDLE"));
        for (int state = 1; state < 16; ++state) {
            std::string name = std::to_string(state);
            name.insert(0, 1, 'V');
            name += 'P';
            name += std::to_string(state);
            channel.stateNames.push_back(PropertyValue(std::move(name)));
        }
        channel.residencyPerSample.assign(16, 1000);
        channels.push_back(std::move(channel));
    }
    const auto energy = [&](std::string name, const char* unit) {
        Channel channel;
        channel.group = "Energy Model";
        channel.name = PropertyValue(std::move(name));
        channel.unit = PropertyValue(unit);
        channel.unitsPerSecond = 4000;
        channels.push_back(std::move(channel));
    };
    energy("CPU Energy", "mJ");
    for (int i = 0; i < 9; ++i)
        energy("ANE" + std::to_string(i), "mJ");
    for (int i = 0; i < 10; ++i)
        energy("DRAM" + std::to_string(i), "nJ");
    varnel::SimulatedIOReportLibrary library(std::move(channels), {125, 3});
    library.setAbsoluteTime(240'000'000);
    return library;
}

// Reports µs per readDelta and operator new calls per delta.
void BM_IOReportReadDelta30Channels(benchmark::State& state) {
    varnel::SimulatedIOReportLibrary library = thirtyChannels();
    auto reader = varnel::SensorsBackends::openIOReport(&library, varnel::IOReportKind::cpu, library.clock());
    if (!reader || !(*reader)->takeReference()) {
        state.SkipWithError("no reader");
        return;
    }
    std::size_t channels = 0;
    const std::uint64_t allocationsBefore = varnel::bench::allocationCount();
    for (auto _ : state) {
        library.advance(1.0);
        auto delta = (*reader)->readDelta();
        channels = delta ? delta->energy.size() + delta->states.size() : 0;
        benchmark::DoNotOptimize(delta);
    }
    state.counters["channels"] = static_cast<double>(channels);
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(varnel::bench::allocationCount() - allocationsBefore),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IOReportReadDelta30Channels)->Unit(benchmark::kMicrosecond);

// The simulated library's share of the above: one sample and one delta through the bound entry
// points, without the reader's conversion. The difference is the reader's own cost.
void BM_IOReportSimulatedSampleAndDelta30Channels(benchmark::State& state) {
    varnel::SimulatedIOReportLibrary library = thirtyChannels();
    auto bound = varnel::IOReportLibrary::bind(library);
    std::optional<varnel::PropertyDictionary> channels = bound->copyChannelsInGroup("CPU Stats", {}, 0, 0, 0);
    auto energy = bound->copyChannelsInGroup("Energy Model", {}, 0, 0, 0);
    varnel::PropertyArray list = *channels->at("IOReportChannels").as<varnel::PropertyArray>();
    for (const auto& channel : *energy->at("IOReportChannels").as<varnel::PropertyArray>())
        list.push_back(channel);
    channels->insert_or_assign("IOReportChannels", PropertyValue(std::move(list)));
    std::optional<varnel::PropertyDictionary> subscribed;
    const varnel::PlatformReference subscription = bound->createSubscription(*channels, subscribed, 0);
    auto earlier = bound->createSamples(subscription, *subscribed);
    for (auto _ : state) {
        library.advance(1.0);
        auto later = bound->createSamples(subscription, *subscribed);
        auto delta = bound->createSamplesDelta(*earlier, *later);
        benchmark::DoNotOptimize(delta);
        earlier = std::move(later);
    }
}
BENCHMARK(BM_IOReportSimulatedSampleAndDelta30Channels)->Unit(benchmark::kMicrosecond);

}  // namespace io_report_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
