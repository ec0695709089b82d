/*
 * Exercises SensorsProvider through scripted passes over either a simulated machine or a hand-fed
 * CPU counter source, without ever sleeping. Each test first sets a demand with update(), because
 * the demand decides which sources are opened, checked and released. It then samples at chosen
 * instants and checks three things: the availability map, the call counters of the simulated
 * backends, and the per-source state exposed by cpu(), gpu(), smc() and calibration(). Machine
 * keeps the sample instant and the simulated IOReport clock moving together. Scripted replays
 * prepared deltas so that power arithmetic and stale-counter handling can be traced figure by
 * figure.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/SensorsProvider.h"

namespace varnel {
namespace sensors_provider_tests {

using namespace std::chrono_literals;
using CPU = SensorsDemand::CPUPerformance;
// Every instant in these tests is t0 plus an offset, so traces read as seconds after a common
// start.
const ContinuousInstant t0{5000s};
const SourceStatus available = SourceStatus::available();
const SourceStatus disabled = SourceStatus::unavailable(UnavailableReason::disabledInSettings);
// This is the status the CPU counter reaches on its fifth consecutive failed pass in
// FailedReReferencesAfterAWakeCountOncePerPass.
const SourceStatus givenUp = SourceStatus::unavailable(UnavailableReason::repeatedFailures);

// A provider over the simulated generation-5 Max, passes driven on scripted instants: the IOReport
// clock moves with them, nothing sleeps.
struct Machine {
    // The tests both read this simulated machine's call counters and drive its IOReport clock and
    // channels directly.
    SimulatedSensorMachine machine = *SimulatedSensorMachine::m5Max();
    // Collects every calibration the provider hands to the store's save callback; the load
    // callback always returns none, so each Machine starts uncalibrated.
    std::vector<PSVRCalibration> saved;
    // Members initialise in declaration order, so machine and saved already exist when this
    // initialiser builds the backends and captures this.
    SensorsProvider provider{
        machine.backends(PSVRCalibrationStore{[] { return std::optional<PSVRCalibration>(); },
                                              [this](const PSVRCalibration& c) { saved.push_back(c); }})};
    ContinuousInstant now = t0;

    // Uses a 5 s maxBaselineAge throughout; passing live = true marks the pass live-only, which
    // ALivePassReadsOnlyTheSMC shows reads only the SMC.
    SampleContext context(bool live = false) const {
        SampleContext c;
        c.instant = now;
        c.maxBaselineAge = 5s;
        c.isLiveOnly = live;
        return c;
    }
    // Moves both clocks by the same amount; for example 250ms is passed to the simulated IOReport
    // as 0.25 seconds.
    void advance(Duration by) {
        now += by;
        machine.ioReport->advance(std::chrono::duration<double>(by).count());
    }
    // One engine pass: baseline when asked (then the 0.25 s settle), then the sample.
    SensorsSample pass() {
        // The baseline check and the baseline itself use the same instant, and the 250 ms step
        // that follows means the sample sees a non-zero interval since the reference.
        if (provider.needsBaseline(context())) {
            provider.takeBaseline(context());
            advance(250ms);
        }
        return *provider.sample(context());
    }
};

// Defaults to detailed CPU performance and always asks for the CPU power estimate.
SensorsDemand cpuDemand(CPU performance = CPU::detail) {
    SensorsDemand demand;
    demand.cpuPerformance = performance;
    demand.cpuPowerEstimate = true;
    return demand;
}

TEST(SensorsProviderTests, StatusesPerDemand) {
    SensorsDemand estimate;
    estimate.cpuPowerEstimate = true;
    SensorsDemand everything = cpuDemand();
    everything.gpuPerformance = true;
    everything.groups = {SensorGroup::cpu};
    SensorsDemand cpuOff = cpuDemand(CPU::menuBar);
    cpuOff.disabledSources = {SensorSource::ioReportCPU};
    SensorsDemand smcOff = everything;
    smcOff.disabledSources = {SensorSource::smc, SensorSource::ioReportGPU};
    const struct {
        const char* what;
        SensorsDemand demand;
        SensorsAvailability statuses;
        // This is how many times the simulated IOReport factory has been called by the end of the
        // first pass: 2 when both counter kinds are probed, 1 when only the CPU counter may open,
        // and 0 when nothing or only a disabled counter is wanted.
        std::uint64_t ioReportCalls;
    } cases[] = {
        {"empty", SensorsDemand{}, {}, 0},
        // The first pass that reads sensors asks once whether the sources not wanted yet exist.
        {"estimate only", estimate, {{SensorSource::smc, available}}, 2},
        {"everything",
         everything,
         {{SensorSource::smc, available},
          {SensorSource::ioReportGPU, available},
          {SensorSource::ioReportCPU, available}},
         2},
        {"CPU disabled", cpuOff, {{SensorSource::ioReportCPU, disabled}}, 0},
        {"SMC and GPU disabled",
         smcOff,
         {{SensorSource::smc, disabled},
          {SensorSource::ioReportGPU, disabled},
          {SensorSource::ioReportCPU, available}},
         1},
    };
    // Each case gets a fresh Machine, so the call counters start at zero and no state carries over
    // from one case to the next.
    for (const auto& c : cases) {
        Machine m;
        m.provider.update(c.demand);
        const SensorsSample sample = m.pass();
        EXPECT_EQ(sample.availability, c.statuses) << c.what;
        EXPECT_EQ(m.machine.calls->ioReport, c.ioReportCalls) << c.what;
        EXPECT_EQ(m.machine.calls->hardware, 1u) << c.what;
        m.advance(1s);
        m.pass();
        // The second pass, one second later, must not ask for the hardware description again.
        EXPECT_EQ(m.machine.calls->hardware, 1u) << "obtained once: " << c.what;
        // lastRead is expected only where the CPU counter is both wanted and enabled; with it
        // disabled, the SMC fallback read must stay empty as well.
        if (c.demand.cpuPerformance != CPU::none &&
            !c.demand.disabledSources.contains(SensorSource::ioReportCPU)) {
            EXPECT_TRUE(m.provider.cpu().lastRead) << c.what;
        }
        if (c.demand.disabledSources.contains(SensorSource::ioReportCPU)) {
            EXPECT_EQ(m.provider.smc().cpuFallbackRead, std::nullopt) << c.what;
        }
    }
}

// A system without counters or sensors says so from the first pass that reads sensors, before the
// sources are wanted, and while they are wanted and tried again: a dropdown opened at any moment
// shows the notices it keeps.
TEST(SensorsProviderTests, AMissingSourceIsKnownFromTheFirstPass) {
    // Counts the IOReport factory calls, which are the provider's attempts to open counters.
    int made = 0;
    SensorsBackends backends;
    backends.hardware = [] { return HardwareDescription{}; };
    backends.ioReport =
        [&made](IOReportKind) -> std::expected<std::shared_ptr<IOReportSource>, UnavailableReason> {
        ++made;
        return std::unexpected(UnavailableReason::missing);
    };
    backends.smc = [] -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
        return std::unexpected(UnavailableReason::missing);
    };
    backends.calibration = PSVRCalibrationStore::none();
    SensorsProvider provider{std::move(backends)};
    const SourceStatus missing = SourceStatus::unavailable(UnavailableReason::missing);
    const auto pass = [&](ContinuousInstant now) {
        SampleContext c;
        c.instant = now;
        c.maxBaselineAge = 5s;
        return provider.sample(c)->availability;
    };
    SensorsDemand bar;
    bar.groups = {SensorGroup::cpu};
    provider.update(bar);
    const SensorsAvailability expected{{SensorSource::smc, missing},
                                       {SensorSource::ioReportCPU, missing},
                                       {SensorSource::ioReportGPU, missing}};
    // Only the CPU group is wanted, yet the first pass already reports all three sources as
    // missing after two factory calls.
    EXPECT_EQ(pass(t0), expected);
    EXPECT_EQ(made, 2);
    SensorsDemand open = cpuDemand();
    open.groups = {SensorGroup::cpu};
    open.gpuPerformance = true;
    provider.update(open);
    // Across the first pass and six more at 1 s steps, the factory is called ten times in all, and
    // availability stays missing rather than switching to the given-up status.
    for (int second = 1; second <= 6; ++second)
        EXPECT_EQ(pass(t0 + second * 1s), expected) << second;
    EXPECT_EQ(made, 5 * 2) << "tried again until given up, then left";
}

// The pass after a baseline runs 0.25 s later, so its first delta is read and the meters get figures.
TEST(SensorsProviderTests, TheFirstPassAfterABaselineReadsADelta) {
    Machine m;
    m.provider.update(cpuDemand());
    EXPECT_TRUE(m.provider.needsBaseline(m.context()));
    // The baseline is taken at t0 and the sample at t0 + 0.25 s, so the first pass already
    // produces a delta.
    m.pass();
    EXPECT_TRUE(m.provider.cpu().lastRead) << "a delta 0.25 s after the reference";
    // At 2.25 s after the baseline, no new baseline is asked for.
    m.advance(2s);
    EXPECT_FALSE(m.provider.needsBaseline(m.context()));
    const SensorsSample sample = m.pass();
    EXPECT_TRUE(sample.power.cpu);
    EXPECT_FALSE(sample.frequencies.cpu.empty());
}

TEST(SensorsProviderTests, PauseWakeAndIdleRelease) {
    Machine m;
    SensorsDemand demand = cpuDemand();
    demand.gpuPerformance = true;
    demand.groups = {SensorGroup::cpu};
    m.provider.update(demand);
    m.pass();
    m.advance(2s);
    m.pass();
    ASSERT_TRUE(m.provider.smc().backend);

    // Pausing drops the SMC connection at once but keeps the counter readers, and sets the release
    // deadline to the last wanted instant plus 300 s.
    m.provider.pause(m.now);
    EXPECT_TRUE(m.provider.isPaused());
    EXPECT_FALSE(m.provider.smc().backend);
    EXPECT_TRUE(m.provider.cpu().reader) << "readers wait for the idle release";
    EXPECT_EQ(m.provider.idleReleaseDeadline(), m.provider.cpu().lastWanted.value() + 300s);
    EXPECT_TRUE(m.provider.needsBaseline(m.context()));
    m.advance(1s);
    // The next ordinary pass resumes the provider without an explicit call, and it re-takes the
    // baseline that the pause made necessary.
    const SensorsSample resumed = m.pass();
    EXPECT_FALSE(m.provider.isPaused());
    EXPECT_EQ(resumed.availability[SensorSource::ioReportCPU], available);
    EXPECT_EQ(m.provider.idleReleaseDeadline(), std::nullopt) << "both wanted";

    // Wake: counters, missing keys, fans and the rail cache are forgotten; new references follow.
    m.provider.systemDidWake();
    EXPECT_EQ(m.provider.smc().fanCount, std::nullopt);
    EXPECT_EQ(m.provider.smc().cpuFallbackRead, std::nullopt);
    EXPECT_EQ(m.provider.cpu().reference, std::nullopt);
    EXPECT_EQ(m.provider.cpu().lastRead, std::nullopt);
    EXPECT_TRUE(m.provider.needsBaseline(m.context()));

    // Unwanted from now on: released exactly 300 s after last wanted.
    m.provider.update(SensorsDemand{});
    m.advance(1s);
    m.pass();
    const ContinuousInstant wanted = *m.provider.cpu().lastWanted;
    EXPECT_EQ(m.provider.idleReleaseDeadline(), wanted + 300s);
    // One second before the deadline the readers stay; at exactly the deadline both CPU and GPU
    // readers go and no deadline remains.
    m.provider.releaseIdle(wanted + 299s);
    EXPECT_TRUE(m.provider.cpu().reader);
    m.provider.releaseIdle(wanted + 300s);
    EXPECT_FALSE(m.provider.cpu().reader);
    EXPECT_FALSE(m.provider.gpu().reader);
    EXPECT_EQ(m.provider.idleReleaseDeadline(), std::nullopt);

    // suspend() also leaves no SMC connection.
    m.provider.suspend();
    EXPECT_FALSE(m.provider.smc().backend);
}

// A wake whose re-references keep failing: one failure per pass, given up on the fifth.
TEST(SensorsProviderTests, FailedReReferencesAfterAWakeCountOncePerPass) {
    Machine m;
    m.provider.update(cpuDemand());
    m.pass();
    m.advance(2s);
    m.pass();
    ASSERT_TRUE(m.provider.cpu().lastRead);
    m.provider.systemDidWake();
    // Every library sample fails from now on: no reference can be taken, and no delta is tried
    // without one. (An engine pass that also takes a baseline makes one more attempt, at the
    // baseline's own instant.)
    for (std::uint64_t call = 0; call < 20; ++call)
        m.machine.ioReport->failSamplesAtCall(m.machine.ioReport->sampleCalls() + call);
    for (int pass = 1; pass <= 6; ++pass) {
        m.advance(2s);
        // This calls provider.sample directly instead of m.pass(), so no baseline attempt is added
        // and each pass makes exactly one failed attempt.
        const SensorsSample sample = *m.provider.sample(m.context());
        // The failure count climbs by one per pass and stops at 5, the same pass on which
        // availability becomes givenUp.
        EXPECT_EQ(m.provider.cpu().failures.consecutive, std::min(pass, 5)) << "pass " << pass;
        EXPECT_EQ(sample.availability[SensorSource::ioReportCPU], pass < 5 ? available : givenUp) << pass;
    }
    // A later wake clears the consecutive failure count.
    m.provider.systemDidWake();
    EXPECT_EQ(m.provider.cpu().failures.consecutive, 0);
}

// The CPU counter stops at pass 8; once its age passes 20 s the figure is the power-rail estimate.
TEST(SensorsProviderTests, AFrozenCPUCounterIsEstimatedFromThePowerRail) {
    Machine m;
    // The estimate reads the rail only over a connection the SMC step opened.
    SensorsDemand demand = cpuDemand();
    // Asking for the CPU group makes the SMC step run, and that step is what opens the connection
    // the estimate needs.
    demand.groups = {SensorGroup::cpu};
    m.provider.update(demand);
    std::vector<SensorsSample> samples;
    for (int pass = 1; pass <= 20; ++pass) {
        // From pass 8 on, the CPU Energy channel is frozen at the current library sample count, so
        // the counter stops advancing.
        if (pass == 8) {
            for (auto& channel : m.machine.ioReport->channels())
                if (channel.name == PropertyValue(std::string("CPU Energy")))
                    channel.frozenFromSample = m.machine.ioReport->sampleCalls();
        }
        samples.push_back(m.pass());
        m.advance(2s);
    }
    // samples[6] is pass 7, the last one before the freeze, so it still carries a measured figure
    // and no estimate.
    EXPECT_TRUE(samples[6].power.cpu);
    EXPECT_FALSE(samples[6].power.estimated.contains(EnergyReading::cpu));
    const SensorsSample& last = samples.back();
    ASSERT_TRUE(last.power.estimated.contains(EnergyReading::cpu));
    EXPECT_FALSE(last.power.notUpdating.contains(EnergyReading::cpu));
    ASSERT_TRUE(m.provider.smc().cpuFallback);
    // The estimated CPU power equals 0.75 times the provider's cached SMC fallback value.
    EXPECT_DOUBLE_EQ(*last.power.cpu, 0.75 * *m.provider.smc().cpuFallback);
    EXPECT_EQ(m.provider.calibration().window, std::nullopt);
}

TEST(SensorsProviderTests, ALivePassReadsOnlyTheSMC) {
    Machine m;
    SensorsDemand demand = cpuDemand();
    demand.fans = SensorsDemand::FanDetail::full;
    m.provider.update(demand);
    // This is a live pass taken before any ordinary pass: only the SMC appears in availability,
    // and the IOReport factory is never called.
    const SensorsSample live = *m.provider.sample(m.context(true));
    EXPECT_EQ(live.availability, (SensorsAvailability{{SensorSource::smc, available}}));
    EXPECT_FALSE(live.temperatures.empty());
    EXPECT_EQ(m.machine.calls->ioReport, 0u);
    EXPECT_EQ(m.provider.smc().temperatures, live.temperatures);

    // After a full pass of every group, a live pass replaces only the groups it read.
    demand.groups = {allSensorGroups.begin(), allSensorGroups.end()};
    m.provider.update(demand);
    m.advance(2s);
    m.pass();
    // This cache comes from a pass over every group, so it must hold more readings than the live
    // pass produced.
    const std::vector<TemperatureGroupReading> cached = m.provider.smc().temperatures;
    ASSERT_GT(cached.size(), live.temperatures.size());
    m.advance(2s);
    m.provider.sample(m.context(true));
    EXPECT_EQ(m.provider.smc().temperatures.size(), cached.size());
    // Each reading's index is found by pointer difference from data(), and its group is compared
    // with the cached entry at the same index, which checks that order is kept.
    for (const TemperatureGroupReading& reading : m.provider.smc().temperatures) {
        EXPECT_EQ(reading.group, cached[&reading - m.provider.smc().temperatures.data()].group)
            << "catalogue order";
    }

    demand.disabledSources = {SensorSource::smc};
    m.provider.update(demand);
    // With the SMC disabled, a live pass reports it as disabled and returns no temperatures and no
    // fans.
    const SensorsSample off = *m.provider.sample(m.context(true));
    EXPECT_EQ(off.availability, (SensorsAvailability{{SensorSource::smc, disabled}}));
    EXPECT_TRUE(off.temperatures.empty());
    EXPECT_TRUE(off.fans.empty());
}

// A CPU source handing out scripted deltas, references always taken.
class ScriptedCPU final : public IOReportSource {
public:
    // Deltas are handed out in order; an empty queue, or a queued nullopt, makes readDelta return
    // no delta.
    std::deque<std::optional<IOReportDelta>> deltas;
    bool takeReference() override { return true; }
    std::optional<IOReportDelta> readDelta() override {
        if (deltas.empty()) return std::nullopt;
        std::optional<IOReportDelta> delta = std::move(deltas.front());
        deltas.pop_front();
        return delta;
    }
};

struct Scripted {
    // This member must be declared before provider, because the provider's initialiser copies it.
    std::shared_ptr<ScriptedCPU> source = std::make_shared<ScriptedCPU>();
    // An immediately invoked lambda builds the backends. The IOReport factory always returns the
    // same scripted source, and the SMC is always missing, so no rail estimate is possible.
    SensorsProvider provider{[this] {
        SensorsBackends backends;
        backends.hardware = [] { return HardwareDescription{}; };
        backends.ioReport = [source = source](IOReportKind)
            -> std::expected<std::shared_ptr<IOReportSource>, UnavailableReason> { return source; };
        backends.smc = [] -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
            return std::unexpected(UnavailableReason::missing);
        };
        backends.calibration = PSVRCalibrationStore::none();
        return backends;
    }()};
    SensorsSample at(ContinuousInstant now) {
        SampleContext c;
        c.instant = now;
        c.maxBaselineAge = 5s;
        return *provider.sample(c);
    }
};

TEST(SensorsProviderCPUTests, NumberedChannelsAndStoppedCounters) {
    Scripted s;
    s.provider.update(cpuDemand());
    using Map = std::map<std::string, double, std::less<>>;
    // In these deltas the first map is energy in joules, the third each channel's interval in
    // seconds, and the fourth the counter's age in seconds, as the expectations below show.
    const Map energy{{"CPU Energy", 4}, {"ANE0", 2}, {"ANE1", 4}, {"DRAM0", 1}};
    s.source->deltas = {
        IOReportDelta{energy, {}, Map{{"CPU Energy", 2}, {"ANE0", 1}, {"ANE1", 2}, {"DRAM0", 2}}, Map{}, {}},
        IOReportDelta{energy, {}, Map{{"CPU Energy", 2}, {"ANE0", 1}, {"DRAM0", 2}}, Map{}, {}},
        IOReportDelta{Map{{"CPU Energy", 0}}, {}, Map{}, Map{{"CPU Energy", 25}}, {}},
        IOReportDelta{Map{{"CPU Energy", 4}}, {}, Map{{"CPU Energy", 2}}, Map{{"CPU Energy", 0}}, {}},
    };
    s.at(t0);  // the reference
    const SensorsSample first = s.at(t0 + 2s);
    // CPU power is 4 J over 2 s = 2 W, and memory is 1 J over 2 s = 0.5 W.
    EXPECT_EQ(first.power.cpu, 2);
    EXPECT_EQ(first.power.neuralEngine, 3) << "6 J over the longer interval, 2 s";
    EXPECT_EQ(first.power.memory, 0.5);
    EXPECT_EQ(s.provider.cpu().meters.at("ANE").lastPowerInstant, t0 + 2s);

    // In the second delta ANE1 has no interval, yet the ANE figure stays 3 W and its power instant
    // moves on to t0 + 4 s.
    const SensorsSample second = s.at(t0 + 4s);
    EXPECT_EQ(s.provider.cpu().meters.at("ANE").lastPowerInstant, t0 + 4s) << "window rule over 2 s";
    EXPECT_EQ(second.power.neuralEngine, 3);

    // A counter 25 s old: cpu is not updating and its figure is none (no SMC, so no estimate).
    const SensorsSample stale = s.at(t0 + 6s);
    EXPECT_TRUE(stale.power.notUpdating.contains(EnergyReading::cpu));
    EXPECT_EQ(stale.power.cpu, std::nullopt);
    EXPECT_FALSE(stale.power.notUpdating.contains(EnergyReading::memory)) << "no DRAM channel";
    // Between deltas the mark stays.
    EXPECT_TRUE(s.at(t0 + 7s).power.notUpdating.contains(EnergyReading::cpu));
    const SensorsSample fresh = s.at(t0 + 8s);
    EXPECT_FALSE(fresh.power.notUpdating.contains(EnergyReading::cpu));
    // The fourth delta gives 4 J over 2 s = 2 W and clears the not-updating mark.
    EXPECT_EQ(fresh.power.cpu, 2);
}

TEST(SensorsProviderCPUTests, MissingChannelsLoseTheirFiguresForThePassAndCountNoFailure) {
    // Counters another process publishes, which went stale: the deltas go on without them.
    Scripted s;
    s.provider.update(cpuDemand());
    using Map = std::map<std::string, double, std::less<>>;
    // This read delta gives CPU power 4 J / 2 s = 2 W and memory power 1 J / 2 s = 0.5 W.
    const IOReportDelta read{Map{{"CPU Energy", 4}, {"DRAM0", 1}},
                             {},
                             Map{{"CPU Energy", 2}, {"DRAM0", 2}},
                             Map{{"CPU Energy", 0}, {"DRAM0", 0}},
                             {}};
    IOReportDelta unread{Map{{"DRAM0", 1}}, {}, Map{{"DRAM0", 2}}, Map{{"DRAM0", 0}}, {}};
    // The unread deltas list CPU Energy as missing while DRAM0 keeps producing 0.5 W.
    unread.missing = {"CPU Energy"};
    s.source->deltas = {read};
    for (int i = 0; i < 10; ++i)
        s.source->deltas.push_back(unread);
    s.source->deltas.push_back(read);
    s.at(t0);
    EXPECT_EQ(s.at(t0 + 2s).power.cpu, 2);
    for (int i = 0; i < 10; ++i) {
        // The ten unread passes fall at t0 + 4 s through t0 + 22 s; the final read delta is
        // consumed at t0 + 24 s.
        const SensorsSample sample = s.at(t0 + 4s + 2s * i);
        EXPECT_EQ(sample.power.cpu, std::nullopt) << i;
        EXPECT_EQ(sample.power.memory, 0.5) << i;
        // A missing channel drops only its own figure: the stored status stays available and no
        // failure is counted.
        EXPECT_EQ(sample.availability.stored(SensorSource::ioReportCPU), SourceStatus::available()) << i;
    }
    EXPECT_FALSE(s.provider.cpu().failures.isGivenUp());
    EXPECT_EQ(s.at(t0 + 24s).power.cpu, 2) << "back with the counters";
}

TEST(SensorsProviderCPUTests, BaselineAgeAtTheMenuBarCadence) {
    Scripted s;
    s.provider.update(cpuDemand(CPU::menuBar));
    SampleContext c;
    c.instant = t0;
    c.maxBaselineAge = 5s;
    EXPECT_TRUE(s.provider.needsBaseline(c));
    s.provider.takeBaseline(c);
    // At the menu-bar level the baseline lasts 9.8 s even though maxBaselineAge is 5 s, and it is
    // due only once 9800 ms is strictly exceeded.
    for (const auto& [age, needed] : {std::pair{9800ms, false}, std::pair{9801ms, true}}) {
        c.instant = t0 + age;
        EXPECT_EQ(s.provider.needsBaseline(c), needed) << age.count();
    }
    SensorsDemand cpuOff = cpuDemand(CPU::menuBar);
    cpuOff.disabledSources = {SensorSource::ioReportCPU};
    s.provider.update(cpuOff);
    // With the CPU counter disabled, no baseline is needed at any age.
    EXPECT_FALSE(s.provider.needsBaseline(c));
}

}  // namespace sensors_provider_tests
}  // namespace varnel
