// The background-history interval: reading the stored key, checking choices, writing and reporting.
#include "App/Sampling/BackgroundIntervalBridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"

namespace varnel {
namespace background_interval_bridge_tests {

// Each case stores one value, or none, under the key. Values outside the accepted whole numbers
// fall back to 5, so 7, text, a boolean and 30.5 all read as 5, while a real 2.0 reads as 2.
TEST(BackgroundIntervalBridgeTests, stored_values_table) {
    struct Case {
        const char* what;
        std::optional<DefaultsValue> stored;
        double expected;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, 5},
        {"30", DefaultsValue(std::int64_t{30}), 30},
        {"2.0", DefaultsValue(2.0), 2},
        {"60", DefaultsValue(std::int64_t{60}), 60},
        {"7 is not allowed", DefaultsValue(std::int64_t{7}), 5},
        {"text", DefaultsValue("30"), 5},
        {"a boolean", DefaultsValue(true), 5},
        {"30.5", DefaultsValue(30.5), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDefaults defaults;
        if (c.stored) {
            EXPECT_TRUE(defaults.setObject(backgroundHistoryIntervalKey, *c.stored));
        }
        EXPECT_EQ(loadBackgroundHistoryInterval(defaults), c.expected);
    }
}

// Uses a manual main executor so that queued reactions run only at runUntilIdle. The defaults are
// in memory, and the change log is filled by the bridge's report callback.
struct BridgeFixture {
    ManualExecutor main;
    MemoryDefaults defaults;
    PreferencesViewModel prefs;
    std::vector<double> changes;

    std::unique_ptr<BackgroundIntervalBridge> make(Defaults* domain,
                                                   std::optional<double> option = std::nullopt) {
        auto bridge = std::make_unique<BackgroundIntervalBridge>(
            prefs, domain, option, [this](double v) { changes.push_back(v); }, main);
        bridge->start();
        // Drains the start-up work, so the stored or optional value has reached the view model
        // before the test checks it.
        main.runUntilIdle();
        return bridge;
    }
    void choose(double seconds) {
        prefs.setBackgroundHistoryInterval(seconds);
        main.runUntilIdle();
    }
};

TEST(BackgroundIntervalBridgeTests, stored_interval_reaches_the_view_model_and_the_first_delivery_is_quiet) {
    BridgeFixture f;
    EXPECT_TRUE(f.defaults.setInteger(backgroundHistoryIntervalKey, 30));
    const auto bridge = f.make(&f.defaults);
    EXPECT_EQ(bridge->applied(), 30);
    EXPECT_EQ(f.prefs.backgroundHistoryInterval(), 30);
    EXPECT_TRUE(f.changes.empty());
}

TEST(BackgroundIntervalBridgeTests, choices_write_remove_or_snap_back) {
    BridgeFixture f;
    const auto bridge = f.make(&f.defaults);
    f.choose(10);
    EXPECT_EQ(f.defaults.object(backgroundHistoryIntervalKey), DefaultsValue(std::int64_t{10}));
    f.choose(3);  // not allowed: back to 10, no write, no report
    EXPECT_EQ(f.prefs.backgroundHistoryInterval(), 10);
    EXPECT_EQ(bridge->applied(), 10);
    EXPECT_EQ(f.defaults.object(backgroundHistoryIntervalKey), DefaultsValue(std::int64_t{10}));
    f.choose(5);
    // Choosing 5, the fallback, removes the key instead of writing it.
    EXPECT_EQ(f.defaults.object(backgroundHistoryIntervalKey), std::nullopt);
    f.choose(5);
    // The repeated 5 is not reported again and the rejected 3 never was, so only 10 and 5 appear.
    EXPECT_EQ(f.changes, (std::vector<double>{10, 5}));

    bridge->cancel();
    f.choose(60);
    EXPECT_EQ(f.changes, (std::vector<double>{10, 5})) << "no reaction after cancel";
}

// A null defaults domain stands for a measurement run. The option sets the interval, each accepted
// choice is reported, and nothing is ever written.
TEST(BackgroundIntervalBridgeTests, a_measurement_run_takes_the_option_and_never_writes) {
    BridgeFixture f;
    const auto bridge = f.make(nullptr, 60);
    EXPECT_EQ(bridge->applied(), 60);
    EXPECT_EQ(f.prefs.backgroundHistoryInterval(), 60);
    f.choose(2);
    f.choose(5);
    EXPECT_EQ(f.changes, (std::vector<double>{2, 5}));
    EXPECT_TRUE(f.defaults.dictionaryRepresentation().empty());

    BridgeFixture g;
    EXPECT_EQ(g.make(nullptr)->applied(), 5) << "no option: 5 s";
    BridgeFixture h;
    EXPECT_EQ(h.make(nullptr, 7)->applied(), 5) << "an option value that is not allowed: 5 s";
    EXPECT_EQ(h.prefs.backgroundHistoryInterval(), 5);
}

TEST(BackgroundIntervalBridgeTests, a_destroyed_bridge_ignores_queued_checks) {
    BridgeFixture f;
    auto bridge = f.make(&f.defaults);
    f.prefs.setBackgroundHistoryInterval(30);  // queued
    bridge.reset();
    // The check queued before the reset runs here. With the bridge gone, it must neither report
    // nor write.
    f.main.runUntilIdle();
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.defaults.object(backgroundHistoryIntervalKey), std::nullopt);
}

}  // namespace background_interval_bridge_tests
}  // namespace varnel
