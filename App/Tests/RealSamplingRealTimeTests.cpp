// Real sampling of this machine into the view models, checked against the test's own reading of
// /proc/stat: the CPU reader's every read is bracketed by two readings of the file, just before and
// just after it, so each batch's figure is checked against the least and the most the machine can
// have been busy over that batch's window, however other processes load it. The test waits for the
// batches it needs, however late a loaded machine makes them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "App/LinuxMachine.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/MachineSampling.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/RunLoop.h"

namespace varnel {
namespace real_sampling_real_time_tests {

using namespace std::chrono_literals;

/// Busy and total ticks of the "cpu" line of /proc/stat (proc(5)).
struct Ticks {
    double busy = 0;
    double total = 0;
};

// busy = user + nice + system + irq + softirq; total adds idle, iowait and steal (guest is inside
// user already).
Ticks procStatTicks() {
    std::ifstream in("/proc/stat");
    std::string label;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    in >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    const double busy = user + nice + system + irq + softirq;
    return {busy, busy + idle + iowait + steal};
}

/// One read of the CPU reader (a baseline or a sample) between two readings of /proc/stat.
struct TickBracket {
    Ticks before;
    Ticks after;
    std::optional<sampling::CPUUsage> sampled;  ///< what a sample gave
};

/// The machine's CPU reader, with every read bracketed by /proc/stat.
class BracketedCPUReader final : public MetricProvider<sampling::CPUSample> {
public:
    BracketedCPUReader(std::unique_ptr<MetricProvider<sampling::CPUSample>> reader, std::mutex& mutex,
                       std::vector<TickBracket>& reads)
        : reader_(std::move(reader)), mutex_(mutex), reads_(reads) {}

    bool needsBaseline(const SampleContext& context) override { return reader_->needsBaseline(context); }
    void takeBaseline(const SampleContext& context) override {
        TickBracket read{.before = procStatTicks(), .after = {}, .sampled = {}};
        reader_->takeBaseline(context);
        read.after = procStatTicks();
        const std::lock_guard lock(mutex_);
        reads_.push_back(read);
    }
    std::optional<sampling::CPUSample> sample(const SampleContext& context) override {
        TickBracket read{.before = procStatTicks(), .after = {}, .sampled = {}};
        std::optional<sampling::CPUSample> sample = reader_->sample(context);
        read.after = procStatTicks();
        if (sample) read.sampled = sample->total;
        const std::lock_guard lock(mutex_);
        reads_.push_back(read);
        return sample;
    }

private:
    std::unique_ptr<MetricProvider<sampling::CPUSample>> reader_;
    std::mutex& mutex_;
    std::vector<TickBracket>& reads_;
};

TEST(RealSampling, CPUFiguresLieWithinProcStatsBracketsOverFourBatches) {
    RunLoop main;
    MetricsStore store;
    DashboardModel model;
    DashboardAdapter adapter(model, processDesktopIDs());
    std::mutex readsMutex;
    std::vector<TickBracket> reads;
    MachineSampling sampling(store, main, SamplingConfiguration(2s, 1s, 2.5, 5, 8, 2s, 10s), [&] {
        MachineSampling::Readers machine = machineSamplingReaders();
        machine.readers.cpu =
            std::make_unique<BracketedCPUReader>(std::move(machine.readers.cpu), readsMutex, reads);
        return machine;
    });
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    store.setDemand(Demand::menuBar, ModuleID::memory);

    struct Checked {
        double shown = 0;  ///< user + system as the model holds it after the batch
        double least = 0;  ///< the busy share over the shortest window the read can have covered
        double most = 0;   ///< and over the longest
    };
    std::vector<Checked> checked;
    std::size_t unmatched = 0;
    sampling.onSample = [&](const sampling::SampleBatch& batch) {
        adapter.apply(store, batch);
        if (!batch.cpu) return;
        const std::lock_guard lock(readsMutex);
        // The read that gave this batch's figures, and the one before it, which read the counters
        // the figures start from.
        std::size_t at = reads.size();
        while (at > 1 && !(reads[at - 1].sampled && *reads[at - 1].sampled == batch.cpu->total))
            --at;
        if (at <= 1) {
            ++unmatched;
            return;
        }
        const TickBracket& from = reads[at - 2];
        const TickBracket& to = reads[at - 1];
        const double longest = to.after.total - from.before.total;
        const double shortest = to.before.total - from.after.total;
        if (shortest <= 0) return;  // no tick between the reads: the reader gives no figures
        checked.push_back({model.cpu.user() + model.cpu.system(),
                           (to.before.busy - from.after.busy) / longest,
                           (to.after.busy - from.before.busy) / shortest});
        if (checked.size() == 4) main.stop();
    };
    main.scheduleAt(main.now() + 120s, 0s, [&](bool) { main.stop(); });
    sampling.start();
    main.run();
    sampling.stopForExit();

    ASSERT_GE(checked.size(), 4u) << "too few batches in 120 s";
    EXPECT_EQ(unmatched, 0u) << "batches whose figures no read of the reader gave";
    // Ticks are whole; a window of two seconds holds a hundred or more of them per processor.
    constexpr double tolerance = 0.01;
    for (const Checked& c : checked) {
        EXPECT_GE(c.shown, c.least - tolerance) << "at most " << c.most;
        EXPECT_LE(c.shown, c.most + tolerance) << "at least " << c.least;
    }
    EXPECT_TRUE(model.memory.hasData());
    EXPECT_GT(model.memory.totalBytes(), 0);
}

}  // namespace real_sampling_real_time_tests
}  // namespace varnel
