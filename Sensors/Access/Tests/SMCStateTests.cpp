/*
 * Tests SMCState, which opens an SMC backend through a factory and counts failed passes, with one
 * count per instant. It caches key info, missing keys, fan count and limits, the key count, the
 * results of the key-list walk and group readings, and falls back to HID sources for groups
 * without usable keys. Each test drives a pass: optionally ensureOpen, then beginPass, reads
 * through the returned SMCPassContext, and finishPass at an instant, or runPass for a whole pass.
 * SimulatedSMCBackend is loaded from named profiles, counts lookups and reads per key, and fails
 * chosen keys by plan. The factories count their calls so tests can check when an open or a
 * creation is tried again.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Simulated/SimulatedSMCBackend.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/Access/SMCState.h"
#include "Sensors/Access/SensorCatalog.h"

namespace varnel {
namespace smc_state_tests {

using namespace std::chrono_literals;
using Plan = SimulatedSMCBackend::FailurePlan;

// The starting instant; each test adds offsets to it, and equal instants stand for the visible and
// the unseen read of one pass.
const ContinuousInstant t0{500s};
constexpr SMCKey tb0t = smcKey("TB0T");
constexpr SMCKey pstr = smcKey("PSTR");

// Tests use "m5-max" for a healthy table and "broken" where PSTR has info that no power reading
// accepts.
std::shared_ptr<SimulatedSMCBackend> backend(const char* profile = "m5-max") {
    auto table = SimulatedSMCKeyTable::profile(profile);
    EXPECT_TRUE(table) << table.error();
    return std::make_shared<SimulatedSMCBackend>(std::move(*table));
}

// A factory that fails with `reason` (or hands out `smc`), counting its calls.
struct Factory {
    // While smc is null the factory fails with reason.
    std::shared_ptr<SMCBackend> smc;
    UnavailableReason reason = UnavailableReason::missing;
    int calls = 0;

    // The lambda captures this, so calls adds up across every function() handed out, and the
    // Factory must outlive them.
    SensorsBackends::SMCFactory function() {
        return [this]() -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
            ++calls;
            if (!smc) return std::unexpected(reason);
            return smc;
        };
    }
};

// Each failed open at a new instant calls the factory once and records openFailed; a second
// ensureOpen at the same instant returns the stored reason without calling.
TEST(SMCStateTests, OpenSequence) {
    for (const UnavailableReason reason :
         {UnavailableReason::missing, UnavailableReason::unexpectedResponse}) {
        Factory factory;
        factory.reason = reason;
        SMCState state;
        for (int pass = 0; pass < 4; ++pass) {
            const ContinuousInstant now = t0 + pass * 1s;
            // Known from the first refusal: a dropdown opened meanwhile shows it.
            EXPECT_EQ(state.ensureOpen(now, factory.function()), SourceStatus::unavailable(reason)) << pass;
            EXPECT_EQ(state.openFailed, now);
            // A second reader of the same pass does not try again.
            EXPECT_EQ(state.ensureOpen(now, factory.function()), SourceStatus::unavailable(reason));
            EXPECT_EQ(factory.calls, pass + 1);
        }
        // After the fifth failed open nothing is tried.
        EXPECT_EQ(state.ensureOpen(t0 + 4s, factory.function()), SourceStatus::unavailable(reason));
        EXPECT_EQ(state.ensureOpen(t0 + 5s, factory.function()), SourceStatus::unavailable(reason));
        EXPECT_EQ(factory.calls, 5);

        // Wake: the counter goes back to 0 and the next pass opens.
        state.failures.reset();
        factory.smc = backend();
        // A successful open returns nullopt, and a second ensureOpen at the same instant does not
        // reopen, so the count only reaches 6.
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
    // Priming the counter at 1 shows whether each later pass resets it, raises it or leaves it.
    state.failures.fail();

    // Only notFound lookups: no attempt, no failure; the missing key is remembered.
    SMCPassContext pass = state.beginPass();
    // A notFound lookup is neither an attempt nor a success, so this pass leaves the counter at 1.
    EXPECT_EQ(pass.read(smcKey("ZZZZ"), SMCValueKind::temperature), std::nullopt);
    EXPECT_EQ(state.finishPass(std::move(pass), t0), SourceStatus::available());
    EXPECT_EQ(state.failures.consecutive, 1);
    EXPECT_TRUE(state.missingKeys.contains(smcKey("ZZZZ")));

    // A key whose info does not suit the kind is never read and counts nothing.
    pass = state.beginPass();
    // TB0T's info does not suit the float_ kind, so it is rejected before any read and counts as
    // no attempt.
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
    // One lookup and two reads of TB0T across the passes at t0 + 1s and t0 + 2s: key info is
    // cached and values are not.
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
    // A single successful read (PSTR's 18.5) resets the counter even though TB0T failed in the
    // same pass.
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

// The factory opens once; four failing instants count 1 to 4; the fifth returns repeatedFailures,
// drops the backend, and later ensureOpen calls do not reopen it.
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

// Each kind accepts only the sizes that match its types in these cases: temperature takes 2-byte
// sp78 or 4-byte float, fanSpeed 2-byte fpe2 or 4-byte float, and integer 1, 2 or 4-byte unsigned
// values of the matching width.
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
    // The backend is set directly, so no factory or ensureOpen is involved.
    state.backend = smc;
    SMCPassContext pass = state.beginPass();
    // The mismatched info is rejected before any read, so PSTR's read count stays at 0.
    EXPECT_EQ(pass.read(pstr, SMCValueKind::float_), std::nullopt);
    EXPECT_EQ(smc->readCount(pstr), 0u);
}

}  // namespace smc_state_tests
}  // namespace varnel

namespace varnel {
namespace smc_state_tests {

// A HID source answering a fixed map, counting its reads.
class ScriptedHID final : public HIDTemperatureSource {
public:
    // Returns the same map whatever names it is asked for, and records the count of reads and the
    // last names asked.
    explicit ScriptedHID(HIDTemperatures answer) : answer_(std::move(answer)) {}
    HIDTemperatures readTemperatures(const HIDProductNames& names) override {
        ++reads;
        asked = names;
        return answer_;
    }
    int reads = 0;
    HIDProductNames asked;

private:
    HIDTemperatures answer_;
};

// Records the names it was created for and fails with missing while no source is set.
struct HIDFactory {
    std::shared_ptr<HIDTemperatureSource> source;
    int calls = 0;
    HIDProductNames names;

    SensorsBackends::HIDFactory function() {
        return [this](const HIDProductNames& asked)
                   -> std::expected<std::shared_ptr<HIDTemperatureSource>, UnavailableReason> {
            ++calls;
            names = asked;
            if (!source) return std::unexpected(UnavailableReason::missing);
            return source;
        };
    }
};

// Each read sets the backend directly, runs one pass and finishes it at now, so failure counting
// follows the instants the test passes.
struct TemperatureFixture {
    std::shared_ptr<SimulatedSMCBackend> smc = backend();
    SensorCatalog catalog{ChipIdentity::fromName("Apple M5 Max"), "Mac17,6"};
    SMCState state;
    HIDState hid;
    HIDFactory factory;

    std::vector<TemperatureGroupReading> read(std::set<SensorGroup> groups, ContinuousInstant now,
                                              bool hidAllowed = true, std::set<SensorSource> disabled = {}) {
        state.backend = smc;
        SMCPassContext pass = state.beginPass();
        auto readings = state.readTemperatures(groups, catalog.groups, pass, hidAllowed, hid,
                                               factory.function(), disabled, now);
        state.finishPass(std::move(pass), now);
        return readings;
    }
};

// Values of 0 and 151 are left out of the cpu group, leaving the five 55.5 to 59.5 readings; the
// wifi entry must equal a later read of wifi alone.
TEST(SMCStateTemperatureTests, GroupsKeepPlausibleValues) {
    TemperatureFixture f;
    auto& table = f.smc->table();
    ASSERT_TRUE(table.setValue(smcKey("Tp0C"), SMCDataType::sp78, 0));
    ASSERT_TRUE(table.setValue(smcKey("Tp00"), SMCDataType::float_, 0));
    ASSERT_TRUE(table.setValue(smcKey("Tp08"), SMCDataType::float_, 151));
    const std::vector<double> five{55.5, 56.5, 57.5, 58.5, 59.5};
    EXPECT_EQ(
        f.read({SensorGroup::cpu, SensorGroup::wifi}, t0),
        (std::vector<TemperatureGroupReading>{TemperatureGroupReading::fromValues(SensorGroup::cpu, five),
                                              f.read({SensorGroup::wifi}, t0 + 1s).at(0)}));

    // Zeroing every remaining cpu key while keeping its type still yields a cpu reading, with zero
    // sensors and no maximum.
    for (const char* key : {"Tp0X", "Tp0O", "Tp0p", "Tp0g", "Tp0G"})
        ASSERT_TRUE(table.setValue(*SMCKey::fromText(key), table.find(*SMCKey::fromText(key))->info.type, 0));
    const auto none = f.read({SensorGroup::cpu}, t0 + 2s);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].sensorCount, 0);
    EXPECT_EQ(none[0].maximum, std::nullopt);
}

TEST(SMCStateTemperatureTests, GroupsWithoutUsableKeysFallBackToHID) {
    const auto answering = [](HIDTemperatures answer) {
        TemperatureFixture f;
        for (const char* key : {"TB0T", "TB1T", "TB2T"})
            f.smc->table().remove(*SMCKey::fromText(key));
        auto source = std::make_shared<ScriptedHID>(std::move(answer));
        f.factory.source = source;
        return std::make_pair(std::move(f), source);
    };
    const std::set<SensorGroup> groups{SensorGroup::cpu, SensorGroup::battery, SensorGroup::ssd};
    {
        auto [f, source] = answering({{"gas gauge battery", {30.5, 29.5}}});
        const auto readings = f.read(groups, t0);
        ASSERT_EQ(readings.size(), 3u);
        // Catalogue order: the HID reading sits between the SMC's cpu and ssd readings.
        EXPECT_EQ(readings[0].group, SensorGroup::cpu);
        EXPECT_EQ(readings[1],
                  TemperatureGroupReading::fromValues(SensorGroup::battery, std::vector{30.5, 29.5}));
        EXPECT_EQ(readings[2].group, SensorGroup::ssd);
        // The source is created with every fallback name in the catalogue, but asked only for the
        // names of the groups that fall back in this read.
        EXPECT_EQ(f.factory.names, (HIDProductNames{"NAND CH0 temp", "gas gauge battery"}))
            << "the source is made for every fallback name of the catalogue";
        EXPECT_EQ(source->asked, (HIDProductNames{"gas gauge battery"}));
        EXPECT_EQ(f.hid.status, SourceStatus::available());
    }
    {
        auto [f, source] = answering({{"NAND CH0 temp", {40}}});
        // A map without the battery's name gives no battery reading at all, while an empty value
        // list for that name gives a reading with zero sensors.
        EXPECT_EQ(f.read({SensorGroup::battery}, t0), std::vector<TemperatureGroupReading>{});
    }
    {
        auto [f, source] = answering({{"gas gauge battery", {}}});
        const auto readings = f.read({SensorGroup::battery}, t0);
        ASSERT_EQ(readings.size(), 1u);
        EXPECT_EQ(readings[0].sensorCount, 0);
    }
    // With HID not allowed, or with the HID source disabled, nothing is created or read and the
    // HID state stays untouched.
    for (const bool live : {true, false}) {
        auto [f, source] = answering({{"gas gauge battery", {30.5}}});
        const auto readings = live ? f.read({SensorGroup::battery}, t0, false)
                                   : f.read({SensorGroup::battery}, t0, true, {SensorSource::hid});
        EXPECT_TRUE(readings.empty());
        EXPECT_EQ(f.factory.calls, 0);
        EXPECT_EQ(f.hid.status, std::nullopt) << "the HID state is untouched";
    }
}

TEST(SMCStateTemperatureTests, HIDCreationFailuresCountOncePerInstant) {
    TemperatureFixture f;
    for (const char* key : {"TB0T", "TB1T", "TB2T"})
        f.smc->table().remove(*SMCKey::fromText(key));
    // Each instant's failed creation counts once, and the status stays available until the fifth
    // failure turns it into unavailable with missing.
    for (int pass = 0; pass < 4; ++pass) {
        const ContinuousInstant now = t0 + pass * 1s;
        EXPECT_TRUE(f.read({SensorGroup::battery}, now).empty());
        EXPECT_TRUE(f.read({SensorGroup::battery}, now).empty());  // the unseen read of the same pass
        EXPECT_EQ(f.hid.status, SourceStatus::available());
        EXPECT_EQ(f.hid.failures.consecutive, pass + 1);
        EXPECT_EQ(f.factory.calls, pass + 1);
    }
    f.read({SensorGroup::battery}, t0 + 4s);
    EXPECT_EQ(f.hid.status, SourceStatus::unavailable(UnavailableReason::missing));
    f.read({SensorGroup::battery}, t0 + 5s);
    // At t0 + 5s no creation is tried after the fifth failure.
    EXPECT_EQ(f.factory.calls, 5);

    // After a wake the source is made and the counter starts over.
    f.hid.failures.reset();
    f.factory.source = std::make_shared<ScriptedHID>(HIDTemperatures{{"gas gauge battery", {33}}});
    EXPECT_EQ(f.read({SensorGroup::battery}, t0 + 6s).size(), 1u);
    EXPECT_EQ(f.hid.status, SourceStatus::available());
}

}  // namespace smc_state_tests
}  // namespace varnel

namespace varnel {
namespace smc_state_tests {

// Each read finishes its pass at t0, so the fan tests do not depend on timing.
struct FanFixture {
    std::shared_ptr<SimulatedSMCBackend> smc = backend();
    SMCState state;

    SimulatedSMCKeyTable& table() { return smc->table(); }
    void set(const char* key, SMCDataType type, double value) {
        ASSERT_TRUE(table().setValue(*SMCKey::fromText(key), type, value)) << key;
    }
    std::vector<FanReading> read(bool fullDetail = false,
                                 const std::optional<std::vector<FanPosition>>& positions = std::nullopt) {
        state.backend = smc;
        SMCPassContext pass = state.beginPass();
        auto fans = state.readFans(pass, fullDetail, positions);
        state.finishPass(std::move(pass), t0);
        return fans;
    }
};

TEST(SMCStateFanTests, FanCount) {
    {
        FanFixture f;
        // Two positions for two fans place them in order: fan 0 left, fan 1 right.
        const auto fans = f.read(true, std::vector{FanPosition::left, FanPosition::right});
        ASSERT_EQ(fans.size(), 2u);
        EXPECT_EQ(fans[0], (FanReading{0, FanPosition::left, 1800, 1200, 6000, 1800, FanMode::automatic}));
        EXPECT_EQ(fans[1].position, FanPosition::right);
        EXPECT_EQ(fans[1].rpm, 2100);
        // Count and limits are read once; speeds every pass.
        f.read();
        EXPECT_EQ(f.smc->readCount(smcKey("FNum")), 1u);
        EXPECT_EQ(f.smc->readCount(smcKey("F0Mx")), 1u);
        EXPECT_EQ(f.smc->readCount(smcKey("F0Ac")), 2u);
        EXPECT_EQ(f.smc->readCount(smcKey("F0Tg")), 1u) << "targets only with full detail";
    }
    {
        FanFixture f;
        // A count of 9 is rejected and remembered as 0, so no fans are read until a wake.
        f.set("FNum", SMCDataType::uint8, 9);
        EXPECT_TRUE(f.read().empty());
        EXPECT_EQ(f.state.fanCount, 0);
    }
    {
        FanFixture f;
        f.table().remove(smcKey("FNum"));
        EXPECT_TRUE(f.read().empty());
        EXPECT_EQ(f.state.fanCount, 0) << "no fan count is remembered until a wake";
    }
    {
        FanFixture f;
        // A failed FNum read leaves fanCount unset, so the next pass reads it again and finds two
        // fans.
        f.smc->failRead(smcKey("FNum"), Plan::firstCalls(1));
        EXPECT_TRUE(f.read().empty());
        EXPECT_EQ(f.state.fanCount, std::nullopt);
        EXPECT_EQ(f.read().size(), 2u) << "a failed read is tried again";
    }
    {
        // Three fans and two positions: no fan is placed.
        FanFixture f;
        // Positions are only used when their number matches the fan count.
        f.set("FNum", SMCDataType::uint8, 3);
        for (const FanReading& fan : f.read(false, std::vector{FanPosition::left, FanPosition::right}))
            EXPECT_EQ(fan.position, std::nullopt);
    }
}

// With limits of 1200 and 6000, speeds from 0 to 6300 are kept. An inverted pair or a 12000
// maximum is not kept, and then speeds from 0 to 10500 are kept. Negative speeds are always
// dropped.
TEST(SMCStateFanTests, LimitsBoundTheSpeed) {
    const struct {
        double minimum, maximum, actual;
        bool limited;
        std::optional<double> rpm;
    } cases[] = {
        {1200, 6000, 6300, true, 6300},     {1200, 6000, 6301, true, std::nullopt},
        {1200, 6000, 0, true, 0},           {1200, 6000, -1, true, std::nullopt},
        {6000, 1200, 10500, false, 10500},  {6000, 1200, 10501, false, std::nullopt},
        {1200, 12000, 10500, false, 10500}, {1200, 12000, 12000, false, std::nullopt},
    };
    for (const auto& c : cases) {
        FanFixture f;
        f.set("F0Mn", SMCDataType::float_, c.minimum);
        f.set("F0Mx", SMCDataType::float_, c.maximum);
        f.set("F0Ac", SMCDataType::float_, c.actual);
        const FanReading fan = f.read().at(0);
        EXPECT_EQ(fan.rpm, c.rpm) << c.minimum << '/' << c.maximum << ' ' << c.actual;
        EXPECT_EQ(fan.maximumRPM.has_value(), c.limited);
        EXPECT_EQ(f.state.fanLimits->at(0).has_value(), c.limited);
    }
    // Limits read while a call failed are not kept, and no fan uses them in that pass.
    FanFixture f;
    // One failed limit read discards the limits of every fan for that pass, and the next pass
    // reads and keeps them.
    f.smc->failRead(smcKey("F1Mn"), Plan::firstCalls(1));
    const auto fans = f.read();
    EXPECT_EQ(fans[0].maximumRPM, std::nullopt);
    EXPECT_EQ(f.state.fanLimits, std::nullopt);
    EXPECT_EQ(f.read()[0].maximumRPM, 6000);
}

TEST(SMCStateFanTests, Modes) {
    const struct {
        std::optional<double> lower, upper;  // F0md, F0Md (nullopt: no such key)
        std::optional<FanMode> mode;
    } cases[] = {
        {1, std::nullopt, FanMode::manual},
        {0, std::nullopt, FanMode::automatic},
        {2, std::nullopt, std::nullopt},
        {std::nullopt, 1, FanMode::manual},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        FanFixture f;
        // F0md decides first: 1 is manual, 0 automatic, and 2 gives no mode; without F0md, F0Md is
        // used. A mode appears only with full detail.
        f.table().remove(smcKey("F0md"));
        if (c.lower) f.set("F0md", SMCDataType::uint8, *c.lower);
        if (c.upper) f.set("F0Md", SMCDataType::uint8, *c.upper);
        EXPECT_EQ(f.read(true).at(0).mode, c.mode);
        EXPECT_EQ(f.read(false).at(0).mode, std::nullopt);
    }
}

}  // namespace smc_state_tests
}  // namespace varnel

namespace varnel {
namespace smc_state_tests {

// "#KEY" says 1000, and the walk covers 400 indexes a pass, giving 0.4 and 0.8 progress before the
// third pass finishes and reads the found keys.
TEST(SMCStateOthersTests, WalksTheKeyList400APassThenReadsEvery4_9s) {
    const auto smc = backend();
    const SensorCatalog catalog{ChipIdentity::fromName("Apple M5 Max"), "Mac17,6"};
    SMCState state;
    state.backend = smc;
    const auto others = [&](ContinuousInstant now) {
        SMCPassContext pass = state.beginPass();
        auto result = state.readOthers(catalog.groups, pass, now);
        state.finishPass(std::move(pass), now);
        return result;
    };
    // "#KEY" says 1000; the table is shorter, and indexes past it give no key.
    EXPECT_EQ(others(t0), OtherTemperatures::searching(0.4));
    EXPECT_EQ(others(t0 + 1s), OtherTemperatures::searching(0.8));
    EXPECT_EQ(smc->readCount(smcKey("Ts0P")), 0u) << "nothing is read while searching";
    // Claimed keys (Tp0Z, TH1a, Tg0A), keys not beginning with T and the "ui8 " key are left out.
    const auto found = OtherTemperatures::found({{"TR0Z", 42.0}, {"Ts0P", 30.5}});
    EXPECT_EQ(others(t0 + 2s), found);
    EXPECT_EQ(smc->keyAtIndexCount(), 1000u);
    EXPECT_EQ(state.nextKeyIndex, 1000u);

    // Reused for 4.9 s; an implausible value is left out of that read only.
    ASSERT_TRUE(smc->table().setValue(smcKey("Ts0P"), SMCDataType::float_, 200));
    // t0 + 6s is 4s after the read at t0 + 2s, so the cached values are returned and Ts0P is not
    // read again; at t0 + 6900ms, 4.9s have passed and it is reread.
    EXPECT_EQ(others(t0 + 6s), found);
    EXPECT_EQ(smc->readCount(smcKey("Ts0P")), 1u);
    EXPECT_EQ(others(t0 + 6900ms), OtherTemperatures::found({{"TR0Z", 42.0}}));
    ASSERT_TRUE(smc->table().setValue(smcKey("Ts0P"), SMCDataType::float_, 31));
    EXPECT_EQ(others(t0 + 12s), OtherTemperatures::found({{"TR0Z", 42.0}, {"Ts0P", 31.0}}));
    EXPECT_EQ(smc->keyAtIndexCount(), 1000u) << "the walk runs once";
}

TEST(SMCStateOthersTests, AnUnusableKeyCountIsAskedAgain) {
    // Counts of 0 and 20001 leave keyCount unset and give an empty result, so the next call reads
    // "#KEY" again; 10 keys are walked within one call.
    for (const double count : {0.0, 20001.0}) {
        const auto smc = backend();
        ASSERT_TRUE(smc->table().setValue(smcKey("#KEY"), SMCDataType::uint32, count));
        SMCState state;
        state.backend = smc;
        SMCPassContext pass = state.beginPass();
        EXPECT_EQ(state.readOthers({}, pass, t0), OtherTemperatures::found({}));
        EXPECT_EQ(state.keyCount, std::nullopt);
        ASSERT_TRUE(smc->table().setValue(smcKey("#KEY"), SMCDataType::uint32, 10));
        EXPECT_FALSE(state.readOthers({}, pass, t0 + 1s).isSearching());
        EXPECT_EQ(state.keyCount, 10u);
    }
}

}  // namespace smc_state_tests
}  // namespace varnel

namespace varnel {
namespace smc_state_tests {

struct PassFixture {
    std::shared_ptr<SimulatedSMCBackend> smc = backend();
    SensorCatalog catalog{ChipIdentity::fromName("Apple M5 Max"), "Mac17,6"};
    std::optional<HardwareDescription> hardware;
    SMCState state;
    HIDState hid;
    CalibrationState calibration;
    SensorsBackends backends;

    // No stored calibration by default; the estimate tests install their own loader.
    PassFixture() {
        use(smc);
        backends.calibration = PSVRCalibrationStore::none();
    }

    void use(std::shared_ptr<SimulatedSMCBackend> other) {
        smc = std::move(other);
        // The factory captures its own copy of the pointer, so it keeps handing out the backend
        // given to this call of use.
        backends.smc = [smc = smc]() -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
            return smc;
        };
    }

    SensorsSample pass(const SensorsDemand& demand, ContinuousInstant now, SourceStatus* status = nullptr) {
        SensorsSample sample;
        const SourceStatus result =
            state.runPass(sample, catalog, now, demand, hardware, hid, backends, calibration);
        if (status != nullptr) *status = result;
        return sample;
    }
};

SensorsDemand groupsDemand(std::set<SensorGroup> groups) {
    SensorsDemand demand;
    demand.groups = std::move(groups);
    return demand;
}

// With an SMC that never opens, others resolves at once to an empty result on every pass,
// including those after the open was given up.
TEST(SMCStatePassTests, WithoutAControllerTheSearchForOtherSensorsEndsAtOnce) {
    PassFixture f;
    f.backends.smc = []() -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
        return std::unexpected(UnavailableReason::missing);
    };
    SensorsDemand demand;
    demand.others = true;
    // Every pass, the first and those after the controller was given up: nothing is left to find.
    for (int second = 0; second < 12; ++second)
        EXPECT_EQ(f.pass(demand, t0 + std::chrono::seconds(second)).others, OtherTemperatures::found({}))
            << second;
    EXPECT_FALSE(f.pass(SensorsDemand{}, t0 + 20s).others) << "nobody asked";
}

// Group readings are reused for 1.9s per group: at t0 + 1s nothing is reread.
TEST(SMCStatePassTests, TemperatureGroupsAreReusedFor1_9sPerGroup) {
    PassFixture f;
    const auto reads = [&](const char* key) { return f.smc->readCount(*SMCKey::fromText(key)); };
    const auto both = groupsDemand({SensorGroup::cpu, SensorGroup::battery});
    EXPECT_EQ(f.pass(both, t0).temperatures.size(), 2u);
    EXPECT_EQ(f.pass(both, t0 + 1s).temperatures.size(), 2u);
    EXPECT_EQ(reads("Tp0C"), 1u);
    EXPECT_EQ(reads("TB0T"), 1u);

    // A group the last reads did not cover is read at once; the others are served from the cache.
    const auto sample =
        f.pass(groupsDemand({SensorGroup::cpu, SensorGroup::battery, SensorGroup::ssd}), t0 + 1500ms);
    ASSERT_EQ(sample.temperatures.size(), 3u);
    EXPECT_EQ(sample.temperatures[2].group, SensorGroup::ssd);
    EXPECT_EQ(reads("TH0x"), 1u);
    EXPECT_EQ(reads("Tp0C"), 1u);

    // Fewer groups within 1.9 s: cached readings of those groups only.
    const auto fewer = f.pass(groupsDemand({SensorGroup::battery}), t0 + 1800ms);
    ASSERT_EQ(fewer.temperatures.size(), 1u);
    EXPECT_EQ(fewer.temperatures[0].group, SensorGroup::battery);
    EXPECT_EQ(reads("TB0T"), 1u);

    // 1.9s after t0, cpu and battery are read again, while ssd, read at 1.5s, is still cached.
    f.pass(both, t0 + 1900ms);
    EXPECT_EQ(reads("Tp0C"), 2u);
    EXPECT_EQ(reads("TB0T"), 2u);
    EXPECT_EQ(reads("TH0x"), 1u);

    // The visible and the unseen read of one pass ask for different groups: each key is read once.
    f.pass(groupsDemand({SensorGroup::cpu}), t0 + 5s);
    f.pass(groupsDemand({SensorGroup::gpu, SensorGroup::cpu}), t0 + 5s);
    f.pass(groupsDemand({SensorGroup::cpu}), t0 + 6s);
    f.pass(groupsDemand({SensorGroup::gpu, SensorGroup::cpu}), t0 + 6s);
    EXPECT_EQ(reads("Tp0C"), 3u);
    EXPECT_EQ(reads("Tg6C"), 1u);
}

TEST(SMCStatePassTests, PowerFiguresAndTheRailEstimate) {
    using Reading = SensorsDemand::PowerReading;
    {
        PassFixture f;
        SensorsDemand demand;
        demand.power = {Reading::system, Reading::adapterCurrent};
        // A current of -25 is dropped and -5 is kept; the adapter figure was not asked for, so
        // PDTR is never read.
        ASSERT_TRUE(f.smc->table().setValue(smcKey("ID0R"), SMCDataType::float_, -25));
        auto sample = f.pass(demand, t0);
        EXPECT_EQ(sample.power.system, 18.5);
        EXPECT_EQ(sample.power.adapterCurrent, std::nullopt);
        EXPECT_EQ(sample.power.adapter, std::nullopt) << "not asked for, not read";
        EXPECT_EQ(f.smc->readCount(smcKey("PDTR")), 0u);
        ASSERT_TRUE(f.smc->table().setValue(smcKey("ID0R"), SMCDataType::float_, -5));
        EXPECT_EQ(f.pass(demand, t0 + 1s).power.adapterCurrent, -5);
    }
    {
        PassFixture f;
        f.use(backend("broken"));
        SensorsDemand demand;
        demand.power = {Reading::system};
        EXPECT_EQ(f.pass(demand, t0).power.system, std::nullopt);
        EXPECT_EQ(f.smc->readCount(smcKey("PSTR")), 0u) << "a (ui16, 2) power key is never read";
    }
    SensorsDemand estimate;
    estimate.cpuPowerEstimate = true;
    const struct {
        double rail;
        std::optional<std::vector<double>> stored;  // the stored ratios of Mac17,6
        std::optional<double> cpu;
    } cases[] = {
        {20, std::nullopt, 15},
        {20, std::vector{0.8, 0.8, 0.8, 0.8, 0.8}, 16},
        {20, std::vector{0.8, 0.8, 0.8, 0.8}, 15},
        {600, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        PassFixture f;
        f.hardware.emplace();
        f.hardware->modelIdentifier = "Mac17,6";
        if (c.stored) {
            f.backends.calibration.load = [ratios = *c.stored] {
                return std::optional(PSVRCalibration{"Mac17,6", ratios});
            };
        }
        ASSERT_TRUE(f.smc->table().setValue(smcKey("PSVR"), SMCDataType::float_, c.rail));
        const auto sample = f.pass(estimate, t0);
        EXPECT_EQ(sample.power.cpu, c.cpu) << c.rail;
        EXPECT_EQ(sample.power.estimated.contains(EnergyReading::cpu), c.cpu.has_value());
        // Asking for CPU performance in the menu bar leaves the CPU power estimate out.
        SensorsDemand withPerformance = estimate;
        withPerformance.cpuPerformance = SensorsDemand::CPUPerformance::menuBar;
        EXPECT_EQ(f.pass(withPerformance, t0 + 1s).power.cpu, std::nullopt);
    }
}

TEST(SMCStatePassTests, AFailedOpenLeavesTheSampleAlone) {
    PassFixture f;
    // A failed open leaves the sample equal to a default one and reports the open's reason.
    f.backends.smc = [] {
        return std::expected<std::shared_ptr<SMCBackend>, UnavailableReason>(
            std::unexpected(UnavailableReason::missing));
    };
    SourceStatus status = SourceStatus::unused();
    SensorsDemand demand = groupsDemand({SensorGroup::cpu});
    demand.fans = SensorsDemand::FanDetail::full;
    EXPECT_EQ(f.pass(demand, t0, &status), SensorsSample{});
    EXPECT_EQ(status, SourceStatus::unavailable(UnavailableReason::missing));
}

}  // namespace smc_state_tests
}  // namespace varnel

namespace varnel {
namespace smc_state_tests {

// The cpu and gpu passes at one instant each make fresh calls that fail, yet the counter rises
// only once per instant.
TEST(SMCStatePassTests, TwoFullPassesAtOneInstantCountOneFailure) {
    PassFixture f;
    for (const SensorGroup group : {SensorGroup::cpu, SensorGroup::gpu})
        for (const SMCKey key : f.catalog.definition(group)->keys)
            f.smc->failRead(key, SimulatedSMCBackend::FailurePlan::always());
    for (int pass = 0; pass < 4; ++pass) {
        const ContinuousInstant now = t0 + pass * 2s;
        SourceStatus status = SourceStatus::unused();
        f.pass(groupsDemand({SensorGroup::cpu}), now, &status);
        EXPECT_EQ(status, SourceStatus::available());
        // The unseen read of the same pass asks for another group, whose reads fail too.
        const auto before = f.smc->totalCalls();
        f.pass(groupsDemand({SensorGroup::gpu}), now, &status);
        EXPECT_GT(f.smc->totalCalls(), before);
        EXPECT_EQ(f.state.failures.consecutive, pass + 1);
    }
}

}  // namespace smc_state_tests
}  // namespace varnel
