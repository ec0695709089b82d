#include <gtest/gtest.h>

#include <memory>

#include "Platform/Simulated/SimulatedSMCBackend.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/SMCState.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using Plan = SimulatedSMCBackend::FailurePlan;

const ContinuousInstant t0{500s};
constexpr SMCKey tb0t = smcKey("TB0T");
constexpr SMCKey pstr = smcKey("PSTR");

std::shared_ptr<SimulatedSMCBackend> backend(const char* profile = "m5-max") {
    auto table = SimulatedSMCKeyTable::profile(profile);
    EXPECT_TRUE(table) << table.error();
    return std::make_shared<SimulatedSMCBackend>(std::move(*table));
}

// A factory that fails with `reason` (or hands out `smc`), counting its calls.
struct Factory {
    std::shared_ptr<SMCBackend> smc;
    UnavailableReason reason = UnavailableReason::missing;
    int calls = 0;

    SensorsBackends::SMCFactory function() {
        return [this]() -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
            ++calls;
            if (!smc) return std::unexpected(reason);
            return smc;
        };
    }
};

TEST(SMCStateTests, OpenSequence) {
    for (const UnavailableReason reason :
         {UnavailableReason::missing, UnavailableReason::unexpectedResponse}) {
        Factory factory;
        factory.reason = reason;
        SMCState state;
        for (int pass = 0; pass < 4; ++pass) {
            const ContinuousInstant now = t0 + pass * 1s;
            EXPECT_EQ(state.ensureOpen(now, factory.function()), SourceStatus::available()) << pass;
            EXPECT_EQ(state.openFailed, now);
            // A second reader of the same pass does not try again.
            EXPECT_EQ(state.ensureOpen(now, factory.function()), SourceStatus::available());
            EXPECT_EQ(factory.calls, pass + 1);
        }
        // The fifth failed open reports the factory's reason, and nothing is tried after it.
        EXPECT_EQ(state.ensureOpen(t0 + 4s, factory.function()), SourceStatus::unavailable(reason));
        EXPECT_EQ(state.ensureOpen(t0 + 5s, factory.function()), SourceStatus::unavailable(reason));
        EXPECT_EQ(factory.calls, 5);

        // Wake: the counter goes back to 0 and the next pass opens.
        state.failures.reset();
        factory.smc = backend();
        EXPECT_EQ(state.ensureOpen(t0 + 6s, factory.function()), std::nullopt);
        EXPECT_EQ(state.ensureOpen(t0 + 6s, factory.function()), std::nullopt);
        EXPECT_EQ(factory.calls, 6);
    }
}

TEST(SMCStateTests, PassCountingAndKeyCaches) {
    const auto smc = backend();
    Factory factory{.smc = smc};
    SMCState state;
    ASSERT_EQ(state.ensureOpen(t0, factory.function()), std::nullopt);
    state.failures.fail();

    // Only notFound lookups: no attempt, no failure; the missing key is remembered.
    SMCPassContext pass = state.beginPass();
    EXPECT_EQ(pass.read(smcKey("ZZZZ"), SMCValueKind::temperature), std::nullopt);
    EXPECT_EQ(state.finishPass(std::move(pass), t0), SourceStatus::available());
    EXPECT_EQ(state.failures.consecutive, 1);
    EXPECT_TRUE(state.missingKeys.contains(smcKey("ZZZZ")));

    // A key whose info does not suit the kind is never read and counts nothing.
    pass = state.beginPass();
    EXPECT_EQ(pass.read(tb0t, SMCValueKind::float_), std::nullopt);
    EXPECT_EQ(pass.attempts, 0);
    EXPECT_EQ(pass.read(tb0t, SMCValueKind::temperature), 31.5);
    EXPECT_EQ(state.finishPass(std::move(pass), t0 + 1s), SourceStatus::available());
    EXPECT_EQ(state.failures.consecutive, 0) << "a successful read resets the counter";

    // Keys are looked up once for the state's life; missing ones are not asked again.
    pass = state.beginPass();
    pass.read(tb0t, SMCValueKind::temperature);
    pass.read(smcKey("ZZZZ"), SMCValueKind::temperature);
    state.finishPass(std::move(pass), t0 + 2s);
    EXPECT_EQ(smc->lookUpCount(tb0t), 1u);
    EXPECT_EQ(smc->lookUpCount(smcKey("ZZZZ")), 1u);
    EXPECT_EQ(smc->readCount(tb0t), 2u);

    // Three failed reads and no success: one failure. One success among failures: reset.
    smc->failRead(tb0t, Plan::always());
    pass = state.beginPass();
    for (int i = 0; i < 3; ++i)
        pass.read(tb0t, SMCValueKind::temperature);
    EXPECT_EQ(pass.attempts, 3);
    state.finishPass(std::move(pass), t0 + 3s);
    EXPECT_EQ(state.failures.consecutive, 1);
    pass = state.beginPass();
    pass.read(tb0t, SMCValueKind::temperature);
    EXPECT_EQ(pass.read(pstr, SMCValueKind::float_), 18.5);
    state.finishPass(std::move(pass), t0 + 4s);
    EXPECT_EQ(state.failures.consecutive, 0);

    // A failed lookup is an attempt and is asked again next pass.
    smc->failLookUp(smcKey("TB1T"), Plan::firstCalls(1));
    pass = state.beginPass();
    EXPECT_EQ(pass.keyInfo(smcKey("TB1T")), std::nullopt);
    EXPECT_EQ(pass.attempts, 1);
    EXPECT_TRUE(pass.keyInfo(smcKey("TB1T")));
}

TEST(SMCStateTests, FiveFailingPassesDropTheConnectionCountingEachInstantOnce) {
    const auto smc = backend();
    smc->failRead(tb0t, Plan::always());
    Factory factory{.smc = smc};
    SMCState state;
    const auto failingPass = [&](ContinuousInstant now) {
        EXPECT_EQ(state.ensureOpen(now, factory.function()), std::nullopt);
        SMCPassContext pass = state.beginPass();
        pass.read(tb0t, SMCValueKind::temperature);
        return state.finishPass(std::move(pass), now);
    };
    for (int pass = 0; pass < 4; ++pass) {
        const ContinuousInstant now = t0 + pass * 1s;
        EXPECT_EQ(failingPass(now), SourceStatus::available());
        // The unseen second read at the same instant does not count again.
        EXPECT_EQ(failingPass(now), SourceStatus::available());
        EXPECT_EQ(state.failures.consecutive, pass + 1);
    }
    EXPECT_EQ(failingPass(t0 + 4s), SourceStatus::unavailable(UnavailableReason::repeatedFailures));
    EXPECT_FALSE(state.backend) << "the fifth failing pass drops the connection";
    EXPECT_EQ(state.ensureOpen(t0 + 4s, factory.function()),
              SourceStatus::unavailable(UnavailableReason::repeatedFailures));
    EXPECT_EQ(factory.calls, 1);
}

TEST(SMCStateTests, ValueKinds) {
    const struct {
        SMCValueKind kind;
        SMCKeyInfo info;
        bool accepted;
    } cases[] = {
        {SMCValueKind::temperature, {2, SMCDataType::sp78}, true},
        {SMCValueKind::temperature, {4, SMCDataType::float_}, true},
        {SMCValueKind::temperature, {2, SMCDataType::fpe2}, false},
        {SMCValueKind::temperature, {4, SMCDataType::sp78}, false},
        {SMCValueKind::fanSpeed, {2, SMCDataType::fpe2}, true},
        {SMCValueKind::fanSpeed, {4, SMCDataType::float_}, true},
        {SMCValueKind::fanSpeed, {2, SMCDataType::sp78}, false},
        {SMCValueKind::integer, {1, SMCDataType::uint8}, true},
        {SMCValueKind::integer, {2, SMCDataType::uint16}, true},
        {SMCValueKind::integer, {4, SMCDataType::uint32}, true},
        {SMCValueKind::integer, {1, SMCDataType::flag}, false},
        {SMCValueKind::integer, {2, SMCDataType::uint32}, false},
        {SMCValueKind::float_, {4, SMCDataType::float_}, true},
        {SMCValueKind::float_, {2, SMCDataType::uint16}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepts(c.kind, c.info), c.accepted)
            << static_cast<int>(c.kind) << ' ' << c.info.type.description();

    // The broken machine's PSTR is ("ui16", 2): never read as a power figure.
    const auto smc = backend("broken");
    SMCState state;
    state.backend = smc;
    SMCPassContext pass = state.beginPass();
    EXPECT_EQ(pass.read(pstr, SMCValueKind::float_), std::nullopt);
    EXPECT_EQ(smc->readCount(pstr), 0u);
}

}  // namespace
}  // namespace varnel
