/*
 * Times one battery read, and counts its heap allocations, through BatteryProvider over
 * LinuxBatterySource pointed at a fake power-supply tree in a temporary folder. SupplyTree builds
 * that tree in its constructor and removes it in its destructor. batteryRead takes a first sample,
 * then times each later sample, raising the provider's shared ChangeFlag first or not. The two
 * benchmarks set that choice.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Core/Readers/BatteryProvider.h"
#include "Platform/Linux/LinuxBatterySource.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace battery_reader_benchmarks {

namespace fs = std::filesystem;

/// A laptop's power supplies as the kernel lists them: a mains adapter, the battery and a
/// wireless mouse's battery. No machine here has a battery, so they are a small tree of files.
class SupplyTree {
public:
    SupplyTree() {
        // mkdtemp overwrites the XXXXXX in root_'s own buffer, so root_ afterwards names the
        // folder it made; on failure root_ is cleared, which batteryRead checks and the destructor
        // uses to skip removal.
        root_ = (fs::temp_directory_path() / "varnel-battery-XXXXXX").string();
        if (mkdtemp(root_.data()) == nullptr) {
            root_.clear();
            return;
        }
        write("AC", {{"type", "Mains"}, {"online", "0"}});
        write("BAT0", {{"type", "Battery"},
                       {"scope", "System"},
                       {"present", "1"},
                       {"status", "Discharging"},
                       {"capacity", "54"},
                       {"energy_now", "27000000"},
                       {"energy_full", "50000000"},
                       {"energy_full_design", "57000000"},
                       {"voltage_now", "11400000"},
                       {"power_now", "9000000"},
                       {"cycle_count", "312"},
                       {"charge_control_end_threshold", "80"}});
        write("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
    }
    ~SupplyTree() {
        if (!root_.empty()) fs::remove_all(root_);
    }
    const std::string& root() const { return root_; }

private:
    void write(const std::string& supply, const std::map<std::string, std::string>& files) {
        // The files sit under sys/class/power_supply below the root, the layout LinuxBatterySource
        // is given the root of.
        const fs::path folder = fs::path(root_) / "sys/class/power_supply" / supply;
        fs::create_directories(folder);
        // Each value ends in a newline, as the kernel's sysfs attribute files do.
        for (const auto& [name, content] : files)
            std::ofstream(folder / name) << content << '\n';
    }

    std::string root_;
};

SampleContext context() {
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    return c;
}

/// Battery reads, after a first one; with `changed` the change flag is raised before each, so
/// every read goes to the files, otherwise every read returns the kept sample.
void batteryRead(benchmark::State& state, bool changed) {
    SupplyTree tree;
    if (tree.root().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto changes = std::make_shared<ChangeFlag>();
    BatteryProvider provider(std::make_unique<LinuxBatterySource>(tree.root()), changes);
    // This first read happens before the loop, so its cost is never counted in the figures.
    provider.sample(context());
    // One context serves every timed read, so the clock calls that build it stay outside the
    // measured span.
    const SampleContext c = context();

    double microseconds = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        if (changed) changes->raise();
        // Only allocations made between these two counter reads are counted; raise() happens
        // before and is left out.
        const std::uint64_t allocationsBefore = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        std::optional<sampling::BatterySample> s = provider.sample(c);
        const auto end = std::chrono::steady_clock::now();
        allocations += bench::allocationCount() - allocationsBefore;
        microseconds += std::chrono::duration<double, std::micro>(end - start).count();
        // DoNotOptimize keeps the compiler from dropping the sample and with it the read.
        benchmark::DoNotOptimize(s);
    }
    // kAvgIterations divides the sum by the iteration count: 1200 µs over 400 reads gives 3
    // us_per_read.
    state.counters["us_per_read"] = benchmark::Counter(microseconds, benchmark::Counter::kAvgIterations);
    state.counters["allocs_per_read"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_BatteryFullRead(benchmark::State& state) { batteryRead(state, true); }
void BM_BatteryKeptSample(benchmark::State& state) { batteryRead(state, false); }

BENCHMARK(BM_BatteryFullRead);
BENCHMARK(BM_BatteryKeptSample);

}  // namespace battery_reader_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
