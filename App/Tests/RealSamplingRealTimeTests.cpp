// Real sampling of this machine into the view models, checked against the test's own reading of
// /proc/stat over the same batches. The test waits for the batches it needs, however late a loaded
// machine makes them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "App/LinuxMachine.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/MachineSampling.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/RunLoop.h"

namespace varnel {
namespace real_sampling_real_time_tests {

using namespace std::chrono_literals;

// Busy and total ticks of the "cpu" line of /proc/stat (proc(5)): busy = user + nice + system +
// irq + softirq; total adds idle, iowait and steal (guest is inside user already).
std::pair<double, double> procStatTicks() {
    std::ifstream in("/proc/stat");
    std::string label;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    in >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    const double busy = user + nice + system + irq + softirq;
    return {busy, busy + idle + iowait + steal};
}

TEST(RealSampling, CPUFiguresMatchProcStatOverFiveBatches) {
    RunLoop main;
    MetricsStore store;
    DashboardModel model;
    DashboardAdapter adapter(model, processDesktopIDs());
    MachineSampling sampling(store, main, SamplingConfiguration(2s, 1s, 2.5, 5, 8, 2s, 10s),
                             &machineSamplingReaders);
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    store.setDemand(Demand::menuBar, ModuleID::memory);

    std::vector<double> ours, theirs;
    std::optional<std::pair<double, double>> before;
    sampling.onSample = [&](const sampling::SampleBatch& batch) {
        adapter.apply(store, batch);
        const auto now = procStatTicks();
        if (batch.cpu && before && now.second > before->second) {
            ours.push_back(model.cpu.user() + model.cpu.system());
            theirs.push_back((now.first - before->first) / (now.second - before->second));
        }
        before = now;
        if (ours.size() == 4) main.stop();
    };
    main.scheduleAt(main.now() + 60s, 0s, [&](bool) { main.stop(); });
    sampling.start();
    main.run();
    sampling.stopForExit();

    ASSERT_GE(ours.size(), 4u) << "too few batches in 60 s";
    double ourMean = 0, theirMean = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ourMean += ours[i] / static_cast<double>(ours.size());
        theirMean += theirs[i] / static_cast<double>(theirs.size());
    }
    EXPECT_NEAR(ourMean, theirMean, 0.05) << ours.size() << " batches";
    EXPECT_TRUE(model.memory.hasData());
    EXPECT_GT(model.memory.totalBytes(), 0);
}

}  // namespace real_sampling_real_time_tests
}  // namespace varnel
