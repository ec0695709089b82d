/*
 * Checks PowerRailState: reading the PSVR rail over an open SMC connection, estimating CPU power
 * from the rail and the calibration factor, and learning rail ratios in calibration windows.
 * Fixture wires up a simulated SMC backend, a CPU IOReportState and a CalibrationState. Its
 * backends count each SMC open and record each saved calibration. rail() builds a new
 * PowerRailState over these members on every call, so anything kept between calls lives in them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "Platform/Simulated/SimulatedSMCBackend.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/Access/PowerRailEstimate.h"

namespace varnel {
namespace power_rail_estimate_tests {

using namespace std::chrono_literals;
const ContinuousInstant t0{2000s};
// setRail writes this key as a float.
constexpr SMCKey psvr = smcKey("PSVR");

struct Fixture {
    std::shared_ptr<SimulatedSMCBackend> smcBackend =
        std::make_shared<SimulatedSMCBackend>(*SimulatedSMCKeyTable::profile("m5-max"));
    SensorsDemand demand;
    SMCState smc;
    IOReportState cpu{IOReportKind::cpu};
    CalibrationState calibration;
    SensorsBackends backends;
    int opens = 0;
    std::vector<PSVRCalibration> saved;
    HardwareDescription hardware;

    Fixture() {
        smc.backend = smcBackend;
        backends.smc = [this]() -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
            ++opens;
            return smcBackend;
        };
        backends.calibration.load = [] { return std::optional<PSVRCalibration>(); };
        backends.calibration.save = [this](const PSVRCalibration& c) { saved.push_back(c); };
        hardware.modelIdentifier = "Mac17,6";
    }
    PowerRailState rail() { return PowerRailState{demand, smc, cpu, calibration, backends}; }
    void setRail(double watts) {
        ASSERT_TRUE(smcBackend->table().setValue(psvr, SMCDataType::float_, watts));
    }
    // The CPU read of the pass at `now` took a delta of `joules` over `seconds`, `age` old.
    void counter(ContinuousInstant now, double joules, double seconds, double age = 0) {
        cpu.lastRead = now;
        cpu.lastDelta =
            IOReportDelta{{{"CPU Energy", joules}}, {}, {{"CPU Energy", seconds}}, {{"CPU Energy", age}}, {}};
    }
};

TEST(PowerRailEstimateTests, CPUEnergySample) {
    const IOReportDelta complete{{{"CPU Energy", 6.0}}, {}, {{"CPU Energy", 2.0}}, {{"CPU Energy", 0.5}}, {}};
    // A complete delta carries energy 6, interval 2 and age 0.5 over unchanged.
    EXPECT_EQ(cpuEnergySample(complete), (CPUEnergySample{6, 2, 0.5}));
    IOReportDelta noInterval = complete;
    noInterval.intervals.clear();
    // A missing interval, a negative age or a NaN energy each yield no sample.
    EXPECT_EQ(cpuEnergySample(noInterval), std::nullopt);
    IOReportDelta negativeAge = complete;
    negativeAge.ages["CPU Energy"] = -1;
    EXPECT_EQ(cpuEnergySample(negativeAge), std::nullopt);
    IOReportDelta nan = complete;
    nan.energy["CPU Energy"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(cpuEnergySample(nan), std::nullopt);
}

TEST(PowerRailEstimateTests, ReadsOnlyAnOpenConnection) {
    Fixture f;
    // 9.75 W is the profile's rail value. A 600 W rail reads as nothing, and so does any read
    // while the SMC source is disabled.
    EXPECT_EQ(f.rail().readPowerRail(), 9.75);
    f.setRail(600);
    EXPECT_EQ(f.rail().readPowerRail(), std::nullopt);
    f.demand.disabledSources = {SensorSource::smc};
    EXPECT_EQ(f.rail().readPowerRail(), std::nullopt);
    f.demand.disabledSources.clear();

    // Closed: no open is tried, so nothing counts against the SMC.
    f.smc.backend.reset();
    EXPECT_EQ(f.rail().readPowerRail(), std::nullopt);
    EXPECT_EQ(f.opens, 0);
    EXPECT_EQ(f.smc.failures.consecutive, 0);

    // A failing read never counts either.
    f.smc.backend = f.smcBackend;
    f.smcBackend->failRead(psvr, SimulatedSMCBackend::FailurePlan::always());
    EXPECT_EQ(f.rail().readPowerRail(), std::nullopt);
    EXPECT_EQ(f.smc.failures.consecutive, 0);
}

TEST(PowerRailEstimateTests, EstimateIsCachedForOneCadence) {
    Fixture f;
    // A 20 W rail times the 0.75 default factor gives 15 W, and the reading moves from notUpdating
    // to estimated.
    f.setRail(20);
    SensorsSample sample;
    sample.power.notUpdating.insert(EnergyReading::cpu);
    f.rail().estimateCPUPower(sample, f.hardware, t0);
    EXPECT_EQ(sample.power.cpu, 15);
    EXPECT_FALSE(sample.power.notUpdating.contains(EnergyReading::cpu));
    EXPECT_TRUE(sample.power.estimated.contains(EnergyReading::cpu));

    f.setRail(40);
    SensorsSample later;
    // 4.8 s later is within the 4.9 s cadence, so the 40 W rail is not read. At 4.9 s it is read,
    // giving 30 W, for two rail reads in all.
    f.rail().estimateCPUPower(later, f.hardware, t0 + 4800ms);
    EXPECT_EQ(later.power.cpu, 15) << "reused within the 4.9 s cadence";
    f.rail().estimateCPUPower(later, f.hardware, t0 + 4900ms);
    EXPECT_EQ(later.power.cpu, 30);
    EXPECT_EQ(f.smcBackend->readCount(psvr), 2u);

    Fixture none;
    // With no SMC connection there is no estimate, and the CPU reading stays marked not updating.
    none.smc.backend.reset();
    SensorsSample stalled;
    stalled.power.notUpdating.insert(EnergyReading::cpu);
    none.rail().estimateCPUPower(stalled, none.hardware, t0);
    EXPECT_EQ(stalled.power.cpu, std::nullopt);
    EXPECT_TRUE(stalled.power.notUpdating.contains(EnergyReading::cpu));
}

TEST(PowerRailEstimateTests, LearnsAWindowAndSpacesTheNext) {
    Fixture f;
    f.setRail(15);
    // 12 W of counter power against 15 W of rail: ratio 0.8.
    for (int ratio = 0; ratio < 5; ++ratio) {
        // The first window starts at t0; each later one starts at the instant the previous window
        // set.
        const ContinuousInstant start = f.calibration.nextWindow.value_or(t0);
        f.counter(start, 60, 5);
        f.rail().learnPowerRailRatio(f.hardware, start);
        ASSERT_TRUE(f.calibration.window);
        EXPECT_EQ(f.calibration.window->start, start);
        f.counter(start + 5s, 60, 5);
        f.rail().learnPowerRailRatio(f.hardware, start + 5s);
        ASSERT_TRUE(f.calibration.window) << "pending: 5 s of counter time";
        f.counter(start + 10s, 60, 5);
        // 10 s of counter time completes the window: 120 J over 10 s is 12 W against 15 W, a ratio
        // of 0.8. The ratio is saved and the window closed.
        f.rail().learnPowerRailRatio(f.hardware, start + 10s);
        EXPECT_FALSE(f.calibration.window);
        ASSERT_EQ(f.saved.size(), static_cast<std::size_t>(ratio + 1));
        EXPECT_DOUBLE_EQ(f.saved.back().ratios.back(), 0.8);
        // The next window waits 60 s while the calibration is still learning, and 600 s once the
        // fifth ratio is in.
        EXPECT_EQ(f.calibration.nextWindow, start + 10s + (ratio < 4 ? 60s : 600s));
    }
    EXPECT_TRUE(f.saved.back().isLearned());

    // No window opens before the next-window instant.
    const ContinuousInstant early = *f.calibration.nextWindow - 1s;
    f.counter(early, 60, 5);
    f.rail().learnPowerRailRatio(f.hardware, early);
    EXPECT_FALSE(f.calibration.window);
}

TEST(PowerRailEstimateTests, AGivenUpWindowEndsTheStep) {
    Fixture f;
    f.setRail(15);
    f.counter(t0, 60, 5);
    f.rail().learnPowerRailRatio(f.hardware, t0);
    ASSERT_TRUE(f.calibration.window);
    const auto reads = f.smcBackend->readCount(psvr);
    // A counter interval over 20 s gives the window up: no rail read, nothing evaluated or saved.
    f.counter(t0 + 25s, 300, 25);
    f.rail().learnPowerRailRatio(f.hardware, t0 + 25s);
    EXPECT_FALSE(f.calibration.window);
    EXPECT_EQ(f.smcBackend->readCount(psvr), reads);
    EXPECT_TRUE(f.saved.empty());
    // A given-up window still spaces the next one by 60 s.
    EXPECT_EQ(f.calibration.nextWindow, t0 + 25s + 60s);

    // An invalid window (under 3 W) is given up as well.
    Fixture low;
    low.setRail(15);
    for (int i = 0; i <= 2; ++i) {
        // 10 J over 5 s is 2 W, under the 3 W minimum, so the window ends invalid after its third
        // step.
        low.counter(t0 + i * 5s, 10, 5);
        low.rail().learnPowerRailRatio(low.hardware, t0 + i * 5s);
    }
    EXPECT_FALSE(low.calibration.window);
    EXPECT_TRUE(low.saved.empty());
}

}  // namespace power_rail_estimate_tests
}  // namespace varnel
