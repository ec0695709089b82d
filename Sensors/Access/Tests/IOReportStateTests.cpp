/*
 * Checks IOReportState, the per-kind (CPU or GPU) state that opens a reader through a factory,
 * takes a reference baseline, paces and takes deltas, and counts failures until it gives up and
 * closes. ScriptedSource and Factory script the outcome of each open, reference and delta and
 * count the calls, so a test can prove a step was or was not tried. The pass helper runs the steps
 * in a provider pass's order: a baseline when the reader or reference is missing, then a delta
 * when one is due. Further tests cover channel staleness, CPU cluster frequency summaries, idle
 * closing and FailureCounter.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Sensors/Access/IOReportState.h"

namespace varnel {
namespace io_report_state_tests {

using namespace std::chrono_literals;

// A source whose references succeed or fail as scripted (true once the script is used up) and
// whose deltas are handed out in order (none once the script is used up).
class ScriptedSource final : public IOReportSource {
public:
    // Consumed front first; once empty, every takeReference succeeds, so a test scripts only the
    // failures it needs.
    std::deque<bool> references;
    std::deque<std::optional<IOReportDelta>> deltas;
    // The call counts let a test assert that no reference or delta was attempted, as
    // AFailedReReferenceCountsOncePerPass does.
    int referenceCalls = 0;
    int deltaCalls = 0;

    bool takeReference() override {
        ++referenceCalls;
        if (references.empty()) return true;
        const bool taken = references.front();
        references.pop_front();
        return taken;
    }
    std::optional<IOReportDelta> readDelta() override {
        ++deltaCalls;
        if (deltas.empty()) return std::nullopt;
        // Moved out before pop_front, because popping destroys the front element.
        std::optional<IOReportDelta> delta = std::move(deltas.front());
        deltas.pop_front();
        return delta;
    }
};

// A factory that fails with `reason` for its first `failures` calls, then hands out `source`.
struct Factory {
    // Every successful call returns this same pointer. Scripting factory.source therefore also
    // scripts the reader a state keeps, and several states built from one Factory share one
    // script.
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    int failures = 0;
    UnavailableReason reason = UnavailableReason::missing;
    int calls = 0;

    SensorsBackends::IOReportFactory function() {
        // Captures this, so the Factory must outlive the returned function; each test keeps its
        // Factory alive for the whole test.
        return [this](IOReportKind) -> std::expected<std::shared_ptr<IOReportSource>, UnavailableReason> {
            // calls is compared before it is incremented: with failures = 1, call 0 fails (0 < 1)
            // and call 1 returns the source (1 < 1 is false).
            if (calls++ < failures) return std::unexpected(reason);
            return source;
        };
    }
};

const ContinuousInstant t0{1000s};

TEST(IOReportStateTests, OneAttemptPerInstantAndNoneAfterTheFifthFailure) {
    Factory factory;
    factory.failures = 100;
    IOReportState state(IOReportKind::cpu);
    // Both calls fall on t0, but the factory sees only one: a failed attempt blocks further
    // attempts at the same instant, and failedAt records that instant.
    state.takeBaseline(factory.function(), t0);
    state.takeBaseline(factory.function(), t0);
    EXPECT_EQ(factory.calls, 1);
    EXPECT_EQ(state.failures.consecutive, 1);
    EXPECT_EQ(state.failedAt, t0);
    for (int pass = 1; pass < 10; ++pass)
        state.takeBaseline(factory.function(), t0 + pass * 1s);
    EXPECT_EQ(factory.calls, 5);
    EXPECT_TRUE(state.failures.isGivenUp());
    // An absent facility is reported as absent, not as a source that keeps failing.
    EXPECT_EQ(state.failures.givenUpStatus(), SourceStatus::unavailable(UnavailableReason::missing));
    EXPECT_FALSE(state.reader);
}

TEST(IOReportStateTests, FailedReferencesCountWithTheLastReason) {
    Factory factory;
    factory.failures = 1;
    factory.reason = UnavailableReason::unexpectedResponse;
    // One failed open, then four failed references, make five failures in a row. The source is
    // opened once and kept, so the references reach it on passes 1 to 4.
    factory.source->references = {false, false, false, false};
    IOReportState state(IOReportKind::gpu);
    for (int pass = 0; pass < 5; ++pass)
        state.takeBaseline(factory.function(), t0 + pass * 1s);
    EXPECT_EQ(factory.calls, 2) << "the reader is kept once made";
    EXPECT_EQ(factory.source->referenceCalls, 4);
    EXPECT_TRUE(state.failures.isGivenUp());
    // The given-up status follows the fifth failure: a failed reference gives repeatedFailures,
    // unlike the five missing opens in the test above.
    EXPECT_EQ(state.failures.givenUpStatus(), SourceStatus::unavailable(UnavailableReason::repeatedFailures));
    EXPECT_EQ(state.reference, std::nullopt);
    // failedAt holds the instant of the last failed pass, t0 + 4s.
    EXPECT_EQ(state.failedAt, t0 + 4s);
}

TEST(IOReportStateTests, BaselinePutsFreshMetersInPlace) {
    Factory factory;
    // Three references serve two states: false fails cpu at t0, then true serves cpu at t0 + 1s
    // and gpu at t0 + 2s.
    factory.source->references = {false, true, true};
    IOReportState cpu(IOReportKind::cpu);
    cpu.takeBaseline(factory.function(), t0);
    ASSERT_EQ(cpu.failures.consecutive, 1);
    // A lastRead and a continuous meter are set here so the next baseline is seen to clear the
    // first and replace the second.
    cpu.lastRead = t0;
    cpu.meters.emplace("CPU Energy", EnergyMeter(EnergyMeter::Cadence::continuous));
    cpu.meters.emplace("Old", EnergyMeter(EnergyMeter::Cadence::continuous));

    // A successful reference records its instant and clears lastRead. It puts batched meters,
    // reset at that instant, in place for CPU Energy, ANE and DRAM; a meter under any other name,
    // Old here, stays.
    cpu.takeBaseline(factory.function(), t0 + 1s);
    EXPECT_EQ(cpu.reference, t0 + 1s);
    EXPECT_EQ(cpu.lastRead, std::nullopt);
    EXPECT_EQ(cpu.failures.consecutive, 1) << "a reference leaves the failures as they were";
    EXPECT_EQ(cpu.failedAt, t0);
    EnergyMeter batched(EnergyMeter::Cadence::batched);
    batched.reset(t0 + 1s);
    for (const char* name : {"CPU Energy", "ANE", "DRAM"})
        EXPECT_EQ(cpu.meters.at(name), batched) << name;
    EXPECT_TRUE(cpu.meters.contains("Old"));

    IOReportState gpu(IOReportKind::gpu);
    gpu.takeBaseline(factory.function(), t0 + 2s);
    EnergyMeter continuous(EnergyMeter::Cadence::continuous);
    continuous.reset(t0 + 2s);
    // The whole map is compared, so the GPU kind gets exactly one meter, and that meter is
    // continuous rather than batched.
    EXPECT_EQ(gpu.meters, (std::map<std::string, EnergyMeter, std::less<>>{{"GPU Energy", continuous}}));
}

TEST(IOReportStateTests, CPUCadence) {
    using CPU = SensorsDemand::CPUPerformance;
    const struct {
        CPU performance;
        bool constrained;
        Duration cadence;
    } cases[] = {{CPU::detail, false, 1900ms},
                 {CPU::detail, true, 4900ms},
                 {CPU::menuBar, false, 4900ms},
                 {CPU::none, false, 4900ms}};
    // Only detail performance without a power constraint gets the short 1.9 s cadence. A
    // constraint, the menu bar or no demand all give 4.9 s.
    for (const auto& c : cases) {
        SensorsDemand demand;
        demand.cpuPerformance = c.performance;
        demand.isPowerConstrained = c.constrained;
        EXPECT_EQ(IOReportState::cpuCadence(demand), c.cadence);
    }
}

// A source's share of one pass as the provider runs it: reference when missing, then a delta when due.
void pass(IOReportState& state, const SensorsBackends::IOReportFactory& factory, ContinuousInstant now,
          Duration spacing = IOReportState::minimumDeltaSpacing) {
    // A given-up state skips the pass entirely.
    if (state.failures.isGivenUp()) return;
    if (!state.reader || !state.reference) state.takeBaseline(factory, now);
    // Checked again because the baseline just taken may have been the fifth failure, which closes
    // the reader.
    if (state.failures.isGivenUp()) return;
    if (state.isDeltaDue(now, spacing)) state.takeDelta(now);
}

TEST(IOReportStateDeltaTests, Pacing) {
    Factory factory;
    IOReportState state(IOReportKind::cpu);
    // Without a reader, no delta is ever due.
    EXPECT_FALSE(state.isDeltaDue(t0)) << "no reader";
    state.takeBaseline(factory.function(), t0);
    const struct {
        std::optional<Duration> lastRead;  // after t0
        Duration now;                      // after t0
        Duration spacing;
        bool due;
    } cases[] = {
        {std::nullopt, 100ms, 200ms, false},  // 0.1 s after the reference
        {std::nullopt, 200ms, 4900ms, true},  // the first delta waits only 0.2 s
        {1s, 1100ms, 200ms, false},
        {1s, 1200ms, 200ms, true},
        {1s, 4s, 1900ms, true},   // CPU detail: 3 s after the last delta
        {1s, 4s, 4900ms, false},  // menu bar only: 4.9 s
        {1s, 5900ms, 4900ms, true},
        {1s, 1150ms, 0ms, false},  // never under 0.2 s
    };
    // The cases show these rules. Before any delta, one is due 0.2 s after the reference, whatever
    // the spacing. After that, one is due once the larger of spacing and 0.2 s has passed since
    // lastRead. Example: lastRead 1 s, now 5.9 s, spacing 4.9 s gives 4.9 s passed, so due.
    for (const auto& c : cases) {
        // The failure message prints -1 when the case has no lastRead.
        state.lastRead = c.lastRead ? std::optional(t0 + *c.lastRead) : std::nullopt;
        EXPECT_EQ(state.isDeltaDue(t0 + c.now, c.spacing), c.due)
            << (c.lastRead ? c.lastRead->count() : -1) << " " << c.now.count();
    }
    // Dropping the reference clears lastRead and leaves nothing due, however late.
    state.dropReference();
    EXPECT_FALSE(state.isDeltaDue(t0 + 10s));
    EXPECT_EQ(state.lastRead, std::nullopt);
}

TEST(IOReportStateDeltaTests, ADeltaResetsTheFailuresAndTheFifthFailedOneCloses) {
    Factory factory;
    // On the CPU Energy channel: energy 2.0, interval 1.0, age 0.0. The other two fields stay
    // empty.
    IOReportDelta delta{{{"CPU Energy", 2.0}}, {}, {{"CPU Energy", 1.0}}, {{"CPU Energy", 0.0}}, {}};
    factory.source->deltas = {std::nullopt, delta};
    IOReportState state(IOReportKind::cpu);
    state.takeBaseline(factory.function(), t0);
    // The first scripted delta is missing, so this counts as a failure. lastWanted still moves to
    // t0 + 1s, and lastRead stays unset.
    EXPECT_EQ(state.takeDelta(t0 + 1s), std::nullopt);
    EXPECT_EQ(state.failures.consecutive, 1);
    EXPECT_EQ(state.lastWanted, t0 + 1s);
    EXPECT_EQ(state.lastRead, std::nullopt);
    // A good delta sets the counter back to 0, records lastRead and keeps the delta as lastDelta.
    EXPECT_EQ(state.takeDelta(t0 + 2s), delta);
    EXPECT_EQ(state.failures.consecutive, 0);
    EXPECT_EQ(state.lastRead, t0 + 2s);
    EXPECT_EQ(state.lastDelta, delta);

    // Four failed opens, a good reference, then one failed delta: the fifth failure in a row.
    Factory failing;
    failing.failures = 4;
    IOReportState cpu(IOReportKind::cpu);
    // Opens at t0 to t0 + 3s fail; the one at t0 + 4s succeeds and takes the reference.
    for (int i = 0; i < 5; ++i)
        cpu.takeBaseline(failing.function(), t0 + i * 1s);
    ASSERT_TRUE(cpu.reference);
    EXPECT_EQ(cpu.failures.consecutive, 4) << "only a delta sets the counter to 0";
    // These are filled so the close below is seen to empty them.
    cpu.notUpdating.insert(EnergyReading::cpu);
    cpu.cpuFrequencies.push_back(LevelFrequency{"P", 1, "Performance", {}});
    cpu.lastWanted = t0;
    // The source has no scripted deltas, so this one fails. It is the fifth failure in a row, and
    // it closes the state.
    EXPECT_EQ(cpu.takeDelta(t0 + 5s), std::nullopt);
    EXPECT_TRUE(cpu.failures.isGivenUp());
    EXPECT_FALSE(cpu.reader);
    EXPECT_EQ(cpu.reference, std::nullopt);
    EXPECT_TRUE(cpu.meters.empty());
    EXPECT_TRUE(cpu.cpuFrequencies.empty());
    EXPECT_TRUE(cpu.notUpdating.empty());
    EXPECT_EQ(cpu.lastDelta, std::nullopt);
    EXPECT_EQ(cpu.lastWanted, t0 + 5s) << "close keeps lastWanted";
    // failedAt still holds the last failed open: the delta failure that gave up left it at t0 +
    // 3s.
    EXPECT_EQ(cpu.failedAt, t0 + 3s);
}

// A failed re-reference (after a wake, say) leaves no reference: the pass must not try a delta as
// well, which would count a second failure for the same pass.
TEST(IOReportStateDeltaTests, AFailedReReferenceCountsOncePerPass) {
    Factory factory;
    // Only one delta is scripted, and the second pass takes it; any later delta would fail.
    factory.source->deltas = {IOReportDelta{}};
    IOReportState state(IOReportKind::gpu);
    // At t0 the reference is taken but no delta is due yet (under 0.2 s); at t0 + 1s the delta is
    // taken.
    pass(state, factory.function(), t0);
    pass(state, factory.function(), t0 + 1s);
    ASSERT_EQ(state.lastRead, t0 + 1s);

    state.dropReference();  // the wake
    state.failures.reset();
    // Five failing references, one per pass below, so the counter must climb by exactly one per
    // pass.
    factory.source->references = {false, false, false, false, false};
    const int deltaCalls = factory.source->deltaCalls;
    for (int i = 1; i <= 5; ++i) {
        pass(state, factory.function(), t0 + 10s + i * 1s);
        EXPECT_EQ(state.failures.consecutive, i) << "pass " << i;
        // With the reference gone, no delta is due even a second later, so pass never reaches
        // takeDelta.
        EXPECT_EQ(state.isDeltaDue(t0 + 10s + i * 1s + 1s), false);
    }
    EXPECT_TRUE(state.failures.isGivenUp());
    EXPECT_EQ(factory.source->deltaCalls, deltaCalls) << "no delta without a reference";

    // A failed reference without a wake clears the last delta instant as well.
    Factory other;
    // The reference succeeds on the first pass and fails on the third.
    other.source->references = {true, false};
    other.source->deltas = {IOReportDelta{}};
    IOReportState gpu(IOReportKind::gpu);
    pass(gpu, other.function(), t0);
    pass(gpu, other.function(), t0 + 1s);
    // Only the reference is cleared, not lastRead, so the clearing of lastRead checked below must
    // come from the failed baseline.
    gpu.reference.reset();
    pass(gpu, other.function(), t0 + 2s);
    EXPECT_EQ(gpu.failures.consecutive, 1);
    EXPECT_EQ(gpu.lastRead, std::nullopt);
}

TEST(IOReportStateNotUpdatingTests, StaleFreshAndMissingChannels) {
    using Map = std::map<std::string, double, std::less<>>;
    const struct {
        const char* what;
        Map energy, intervals, ages;
        bool before;
        bool after;
    } cases[] = {
        {"age 25 s", {{"CPU Energy", 1}}, {{"CPU Energy", 1}}, {{"CPU Energy", 25}}, false, true},
        {"fresh interval", {{"CPU Energy", 1}}, {{"CPU Energy", 1}}, {{"CPU Energy", 0}}, true, false},
        {"age 10 s, interval 30 s keeps it",
         {{"CPU Energy", 1}},
         {{"CPU Energy", 30}},
         {{"CPU Energy", 10}},
         true,
         true},
        {"age 10 s, interval 30 s keeps it out",
         {{"CPU Energy", 1}},
         {{"CPU Energy", 30}},
         {{"CPU Energy", 10}},
         false,
         false},
        {"no ages", {{"CPU Energy", 1}}, {}, {}, true, false},
        {"no channel", {{"GPU Energy", 1}}, {}, {{"GPU Energy", 30}}, true, false},
        {"interval 0.001 s is not fresh",
         {{"CPU Energy", 1}},
         {{"CPU Energy", 0.001}},
         {{"CPU Energy", 1}},
         true,
         true},
    };
    // The cases show these outcomes. A CPU channel 25 s old marks the reading stale. A 1 s
    // interval at age 0 clears it. Age 10 s with a 30 s interval is neither, so the earlier
    // membership stands either way. A missing age or channel clears it. A 0.001 s interval at age
    // 1 s does not count as fresh.
    for (const auto& c : cases) {
        IOReportState state(IOReportKind::cpu);
        if (c.before) state.notUpdating.insert(EnergyReading::cpu);
        state.updateNotUpdating(c.energy, c.intervals, c.ages);
        EXPECT_EQ(state.notUpdating.contains(EnergyReading::cpu), c.after) << c.what;
    }

    // A numbered reading is stale only when every channel is.
    IOReportState cpu(IOReportKind::cpu);
    // ANE0 and ANE1 are both old (21 s and 30 s), so the neural engine is stale. DRAM at 5 s is
    // not stale, and memory was never in the set.
    cpu.updateNotUpdating({{"ANE0", 1}, {"ANE1", 1}, {"DRAM", 1}}, {{"ANE0", 1}},
                          {{"ANE0", 21}, {"ANE1", 30}, {"DRAM", 5}});
    EXPECT_EQ(cpu.notUpdating, (std::set<EnergyReading>{EnergyReading::neuralEngine}));
    // ANE0 is old, but ANE1 has no interval: the reading is neither all stale nor fresh, so the
    // neural engine stays listed.
    cpu.updateNotUpdating({{"ANE0", 1}, {"ANE1", 1}}, {{"ANE0", 1}}, {{"ANE0", 30}, {"ANE1", 1}});
    EXPECT_TRUE(cpu.notUpdating.contains(EnergyReading::neuralEngine)) << "neither stale nor fresh";
    // ANE1 now has a 2 s interval at age 1 s. That counts as fresh and clears the reading, even
    // though ANE0 is 30 s old.
    cpu.updateNotUpdating({{"ANE0", 1}, {"ANE1", 1}}, {{"ANE0", 1}, {"ANE1", 2}},
                          {{"ANE0", 30}, {"ANE1", 1}});
    EXPECT_TRUE(cpu.notUpdating.empty());

    // The GPU state looks only at its own channel.
    IOReportState gpu(IOReportKind::gpu);
    // The CPU channel is 30 s old too, but only GPU Energy decides for the GPU state.
    gpu.updateNotUpdating({{"CPU Energy", 1}, {"GPU Energy", 1}}, {},
                          {{"CPU Energy", 30}, {"GPU Energy", 30}});
    EXPECT_EQ(gpu.notUpdating, (std::set<EnergyReading>{EnergyReading::gpu}));

    PowerReadings power;
    power.cpu = 5;
    power.gpu = 7;
    power.memory = 1;
    cpu.notUpdating = {EnergyReading::cpu, EnergyReading::memory};
    // Listed readings lose their power value and are recorded in power.notUpdating; the GPU value
    // is not listed, so it stays 7.
    cpu.applyNotUpdating(power);
    EXPECT_EQ(power.cpu, std::nullopt);
    EXPECT_EQ(power.memory, std::nullopt);
    EXPECT_EQ(power.gpu, 7);
    EXPECT_TRUE(power.notUpdating.contains(EnergyReading::cpu));
    EXPECT_TRUE(power.notUpdating.contains(EnergyReading::memory));
    EXPECT_FALSE(power.notUpdating.contains(EnergyReading::gpu));
}

TEST(IOReportStateFrequencyTests, ClustersAreSummedMatchedAndOrderedByLevel) {
    HardwareDescription hardware;
    hardware.levels = {{0, "Performance", 12}, {1, "Efficiency", 4}};
    hardware.coresByClusterType = {{"P", 12}, {"E", 4}, {"M", 2}};
    const std::vector<double> pHertz{1e9, 2e9}, eHertz{0.6e9, 1.2e9, 2.4e9};
    // The tables are listed E first and P second, yet the P cluster below is still summarized with
    // the two-step P table.
    hardware.frequencyTables = {*FrequencyTable::fromHertz(eHertz), *FrequencyTable::fromHertz(pHertz)};
    const std::vector<std::string> two{"IDLE", "V0", "V1"}, three{"IDLE", "V0", "V1", "V2"};
    const std::map<std::string, StateResidencies, std::less<>> states{
        {"ECPU", {three, {0, 10, 0, 10}}},  {"MCPU", {{"IDLE", "V0"}, {5, 5}}}, {"PCPU", {two, {10, 10, 0}}},
        {"PCPU1", {two, {10, 0, 10, 99}}},   // same names: summed over the shorter list
        {"PCPU2", {three, {0, 0, 0, 100}}},  // other names: ignored
        {"GPUPH", {two, {1, 1, 1}}},         // no cluster letter
    };
    // PCPU and PCPU1 share state names, so their counts add over the shorter list: {10,10,0} +
    // {10,0,10} = {20,10,10}, and PCPU1's fourth count is dropped.
    const std::vector<LevelFrequency> frequencies = IOReportState::cpuClusterFrequencies(states, hardware);
    // Three clusters come out, P, E and M; GPUPH and PCPU2 add none. They are ordered by level
    // index, and M, absent from the levels, comes last.
    ASSERT_EQ(frequencies.size(), 3u);
    EXPECT_EQ(frequencies[0].clusterType, "P");
    EXPECT_EQ(frequencies[0].levelIndex, 0);
    EXPECT_EQ(frequencies[0].levelName, "Performance");
    const FrequencyTable pTable = *FrequencyTable::fromHertz(pHertz);
    EXPECT_EQ(frequencies[0].summary,
              FrequencySummary::compute(two, std::vector<std::int64_t>{20, 10, 10}, &pTable, false));
    EXPECT_EQ(frequencies[1].clusterType, "E");
    EXPECT_EQ(frequencies[1].levelIndex, 1);
    EXPECT_TRUE(frequencies[1].summary.hertz);
    EXPECT_EQ(frequencies[2].clusterType, "M") << "an unknown level sorts last";
    EXPECT_EQ(frequencies[2].levelIndex, std::nullopt);
    EXPECT_EQ(frequencies[2].levelName, std::nullopt);
}

TEST(IOReportStateLifecycleTests, KeepAliveClosesAfter300sUnwanted) {
    Factory factory;
    IOReportState state(IOReportKind::gpu);
    state.takeBaseline(factory.function(), t0);
    // The state is unwanted but has no lastWanted, so there is nothing to measure the 300 s from,
    // and the reader stays.
    state.keepAlive(false, t0 + 400s);
    EXPECT_TRUE(state.reader) << "never wanted: no instant to measure from";
    state.keepAlive(true, t0);
    EXPECT_EQ(state.lastWanted, t0);
    // 299 s unwanted keeps the reader; 300 s closes it.
    state.keepAlive(false, t0 + 299s);
    EXPECT_TRUE(state.reader);
    // A frequency and one failure are set first, so the close below is seen to clear the frequency
    // and keep the failure.
    state.gpuFrequency = FrequencySummary{};
    state.failures.fail();
    state.keepAlive(false, t0 + 300s);
    EXPECT_FALSE(state.reader);
    EXPECT_EQ(state.reference, std::nullopt);
    EXPECT_EQ(state.gpuFrequency, std::nullopt);
    EXPECT_TRUE(state.meters.empty());
    EXPECT_EQ(state.failures.consecutive, 1) << "close keeps the failures";
    EXPECT_EQ(state.lastWanted, t0);
}

TEST(FailureCounterTests, GivenUpAtTheFifthAndResetByWake) {
    FailureCounter counter;
    // Four failures do not give up. The fifth, given with no reason, does, and reports
    // repeatedFailures.
    for (int i = 0; i < 4; ++i)
        counter.fail(UnavailableReason::missing);
    EXPECT_FALSE(counter.isGivenUp());
    counter.fail();
    EXPECT_TRUE(counter.isGivenUp());
    EXPECT_EQ(counter.givenUpStatus(), SourceStatus::unavailable(UnavailableReason::repeatedFailures));
    // reset returns the counter to its default state, as a wake does.
    counter.reset();
    EXPECT_EQ(counter, FailureCounter{});
}

}  // namespace io_report_state_tests
}  // namespace varnel
