/*
 * Tests IOReportState's baseline taking against a scripted source and a counting factory, checking
 * that it tries the factory at most once per instant, gives up after five failures, counts refused
 * references, and puts fresh energy meters in place once a reference is taken. They also check the
 * CPU cadence for each demand and FailureCounter on its own. Each test calls takeBaseline with the
 * factory's function and then reads the state's public fields: failures, failedAt, reader,
 * reference, lastRead and meters.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "Sensors/IOReportState.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

// A source whose references succeed or fail as scripted (true once the script is used up).
class ScriptedSource final : public IOReportSource {
public:
    // Scripted results of takeReference, used front first; once the deque is empty every call
    // succeeds.
    std::deque<bool> references;
    // Counts every call, so a test can see how many times the state asked this one shared source.
    int referenceCalls = 0;

    bool takeReference() override {
        ++referenceCalls;
        if (references.empty()) return true;
        const bool taken = references.front();
        references.pop_front();
        return taken;
    }
    // Never yields a delta; these tests only drive takeBaseline.
    std::optional<IOReportDelta> readDelta() override { return std::nullopt; }
};

// A factory that fails with `reason` for its first `failures` calls, then hands out `source`.
struct Factory {
    // One source is shared by every call, so a test can script it beforehand and inspect it
    // afterwards, even across two states.
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    int failures = 0;
    UnavailableReason reason = UnavailableReason::missing;
    int calls = 0;

    // The lambda captures this, so the Factory must outlive every function it hands out; calls
    // counts across all of them.
    SensorsBackends::IOReportFactory function() {
        return [this](IOReportKind) -> std::expected<std::shared_ptr<IOReportSource>, UnavailableReason> {
            // Post-increment: with failures = 1, call 0 fails (0 < 1) and call 1 returns the
            // source.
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
    // The second call at the same instant t0 must not reach the factory.
    state.takeBaseline(factory.function(), t0);
    state.takeBaseline(factory.function(), t0);
    EXPECT_EQ(factory.calls, 1);
    EXPECT_EQ(state.failures.consecutive, 1);
    EXPECT_EQ(state.failedAt, t0);
    // Passes at t0+1s to t0+4s fail once each, and the fifth failure gives up; passes at t0+5s to
    // t0+9s make no factory calls.
    for (int pass = 1; pass < 10; ++pass)
        state.takeBaseline(factory.function(), t0 + pass * 1s);
    EXPECT_EQ(factory.calls, 5);
    EXPECT_TRUE(state.failures.isGivenUp());
    // An absent facility is reported as absent, not as a source that keeps failing.
    EXPECT_EQ(state.failures.givenUpStatus(), SourceStatus::unavailable(UnavailableReason::missing));
    EXPECT_FALSE(state.reader);
}

// The factory fails once at t0, then hands out the source at t0+1s, and the source refuses its
// references at t0+1s to t0+4s. That makes five failures.
TEST(IOReportStateTests, FailedReferencesCountWithTheLastReason) {
    Factory factory;
    factory.failures = 1;
    factory.reason = UnavailableReason::unexpectedResponse;
    factory.source->references = {false, false, false, false};
    IOReportState state(IOReportKind::gpu);
    for (int pass = 0; pass < 5; ++pass)
        state.takeBaseline(factory.function(), t0 + pass * 1s);
    EXPECT_EQ(factory.calls, 2) << "the reader is kept once made";
    // Four references, one per pass after the reader was made, so the state does not make a new
    // reader for each pass.
    EXPECT_EQ(factory.source->referenceCalls, 4);
    EXPECT_TRUE(state.failures.isGivenUp());
    EXPECT_EQ(state.failures.givenUpStatus(), SourceStatus::unavailable(UnavailableReason::repeatedFailures));
    EXPECT_EQ(state.reference, std::nullopt);
    EXPECT_EQ(state.failedAt, t0 + 4s);
}

// The reference at t0 is refused; at t0+1s it is taken. lastRead and meters are preset so the test
// can see takeBaseline clear and replace them.
TEST(IOReportStateTests, BaselinePutsFreshMetersInPlace) {
    Factory factory;
    factory.source->references = {false, true, true};
    IOReportState cpu(IOReportKind::cpu);
    cpu.takeBaseline(factory.function(), t0);
    ASSERT_EQ(cpu.failures.consecutive, 1);
    cpu.lastRead = t0;
    cpu.meters.emplace("CPU Energy", EnergyMeter(EnergyMeter::Cadence::continuous));
    cpu.meters.emplace("Old", EnergyMeter(EnergyMeter::Cadence::continuous));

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
    // The GPU state takes the third scripted reference (true) of the same shared source; it gets
    // only a continuous GPU Energy meter.
    EXPECT_EQ(gpu.meters, (std::map<std::string, EnergyMeter, std::less<>>{{"GPU Energy", continuous}}));
}

// Only an unconstrained detail demand gives the 1.9 s cadence; a power constraint, the menu bar or
// no CPU demand all give 4.9 s.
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
    for (const auto& c : cases) {
        SensorsDemand demand;
        demand.cpuPerformance = c.performance;
        demand.isPowerConstrained = c.constrained;
        EXPECT_EQ(IOReportState::cpuCadence(demand), c.cadence);
    }
}

// Four failures with reason missing are not enough; the fifth, given no reason, gives up. The
// given-up status then reports repeatedFailures.
TEST(FailureCounterTests, GivenUpAtTheFifthAndResetByWake) {
    FailureCounter counter;
    for (int i = 0; i < 4; ++i)
        counter.fail(UnavailableReason::missing);
    EXPECT_FALSE(counter.isGivenUp());
    counter.fail();
    EXPECT_TRUE(counter.isGivenUp());
    EXPECT_EQ(counter.givenUpStatus(), SourceStatus::unavailable(UnavailableReason::repeatedFailures));
    // reset brings the counter back to a default-constructed one.
    counter.reset();
    EXPECT_EQ(counter, FailureCounter{});
}

}  // namespace
}  // namespace varnel
