/*
 * Tests SamplingExtensions, which makes each module's extension from a registered factory on first
 * use, forwards configuration and wake-ups to it, and moves modules between active, paused and
 * released as reconcile sees demand come and go. reconcile and releaseIdle return the earliest
 * release deadline among paused extensions, or none when nothing is left to release. Each
 * FakeExtension records the calls it receives in the shared log, prefixed by its factory name and
 * instance number.
 */
#include "Core/Sampling/SamplingExtensions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Core/Sampling/Tests/Support/FakeExtension.h"

namespace varnel {
namespace sampling_extensions_tests {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeExtension;
using testing::FakeExtensionFactory;
using ::testing::IsEmpty;

// Base instant; release deadlines and reconcile times are set relative to it.
const ContinuousInstant t0(1000s);

class SamplingExtensionsTests : public ::testing::Test {
protected:
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    FakeExtensionFactory sensors{"sensors", log};
    FakeExtensionFactory weather{"weather", log};
    SamplingExtensions extensions;

    // Makes the module's extension and marks it used in a pass, as a due pass does.
    FakeExtension* use(ModuleID module) {
        // extensionProvider makes the extension on its first call, so a null result means there is
        // no factory or the factory returned none.
        SamplingExtensionProvider* made = extensions.extensionProvider(module);
        if (made) extensions.markActive(module);
        return static_cast<FakeExtension*>(made);
    }
};

TEST_F(SamplingExtensionsTests, ConfigurationIsKeptUntilTheExtensionIsMadeAndReachesItAfterwards) {
    // Configured before any factory exists: the value is stored and replayed when the extension is
    // made.
    extensions.configure(ModuleID::sensors, 7);
    EXPECT_THAT(*log, IsEmpty());
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    EXPECT_THAT(*log, IsEmpty()) << "registering makes nothing";

    FakeExtension* extension = use(ModuleID::sensors);
    ASSERT_NE(extension, nullptr);
    EXPECT_THAT(extension->configured, ElementsAre(7));

    extensions.configure(ModuleID::sensors, 8);
    EXPECT_THAT(extension->configured, ElementsAre(7, 8));
    // Later configuration goes straight to the same instance; the factory was called only once.
    EXPECT_EQ(extensions.extensionProvider(ModuleID::sensors), extension) << "made once";
    EXPECT_EQ(*sensors.made, 1);
}

TEST_F(SamplingExtensionsTests, ModulesWithoutAFactoryOrWithAnEmptyFactoryHaveNoExtension) {
    EXPECT_EQ(extensions.extensionProvider(ModuleID::sensors), nullptr);
    extensions.configure(ModuleID::sensors, 1);  // stored only
    extensions.suspend(ModuleID::sensors);       // changes nothing but the sets
    // A factory that returns null still counts as registered, yet yields no extension.
    extensions.registerFactory(ModuleID::weather,
                               [] { return std::unique_ptr<SamplingExtensionProvider>(); });
    EXPECT_EQ(extensions.extensionProvider(ModuleID::weather), nullptr);
    EXPECT_FALSE(extensions.hasFactory(ModuleID::sensors));
    EXPECT_TRUE(extensions.hasFactory(ModuleID::weather));
}

TEST_F(SamplingExtensionsTests, RegisteringAgainDropsTheInstanceSilentlyAndTheNextUseMakesANewOne) {
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    extensions.configure(ModuleID::sensors, 3);
    use(ModuleID::sensors);
    log->clear();

    FakeExtensionFactory replacement{"other", log};
    extensions.registerFactory(ModuleID::sensors, replacement.factory());
    EXPECT_THAT(*log, IsEmpty()) << "the dropped instance is not suspended";
    EXPECT_EQ(extensions.existing(ModuleID::sensors), nullptr);
    EXPECT_EQ(extensions.active(), ModuleSet{ModuleID::sensors}) << "sets are left as they are";

    // The stored configuration survives re-registration and is replayed to the new instance.
    FakeExtension* made = use(ModuleID::sensors);
    EXPECT_THAT(*log, ElementsAre("other#1.configure"));
    EXPECT_THAT(made->configured, ElementsAre(3));
}

TEST_F(SamplingExtensionsTests, LosingDemandPausesOnceThenReleasesUntilNoDeadlineIsLeft) {
    sensors.setUp = [](FakeExtension& extension) { extension.releaseDeadline = t0 + 60s; };
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    FakeExtension* extension = use(ModuleID::sensors);
    const DemandMap withSensors{{ModuleID::sensors, Demand::menuBar}};
    const DemandMap none;
    log->clear();

    // With demand present, the active module is left as it is: no calls and no deadline.
    EXPECT_EQ(extensions.reconcile(withSensors, t0), std::nullopt);
    EXPECT_THAT(*log, IsEmpty());

    // Losing demand pauses the extension at the reconcile instant, moves it from active to paused,
    // and asks it to release idle resources; its 60 s deadline is returned.
    EXPECT_EQ(extensions.reconcile(none, t0 + 1s), t0 + 60s);
    EXPECT_THAT(*log, ElementsAre("sensors#1.pause", "sensors#1.releaseIdle"));
    EXPECT_THAT(extension->pausedAt, ElementsAre(t0 + 1s));
    EXPECT_EQ(extensions.paused(), ModuleSet{ModuleID::sensors});
    EXPECT_TRUE(extensions.active().isEmpty());

    log->clear();
    EXPECT_EQ(extensions.reconcile(none, t0 + 2s), t0 + 60s);
    EXPECT_THAT(*log, ElementsAre("sensors#1.releaseIdle")) << "paused only once";

    log->clear();
    // Once its deadline has been reached, the module leaves paused and no deadline is returned.
    EXPECT_EQ(extensions.releaseIdle(t0 + 60s), std::nullopt);
    EXPECT_THAT(*log, ElementsAre("sensors#1.releaseIdle"));
    EXPECT_TRUE(extensions.paused().isEmpty()) << "released";

    log->clear();
    EXPECT_EQ(extensions.reconcile(none, t0 + 61s), std::nullopt);
    EXPECT_THAT(*log, IsEmpty()) << "a released extension is left alone";
    EXPECT_EQ(extensions.existing(ModuleID::sensors), extension) << "and still held";
}

TEST_F(SamplingExtensionsTests, DemandComingBackWhilePausedResumesWithoutAnyCall) {
    sensors.setUp = [](FakeExtension& extension) { extension.releaseDeadline = t0 + 60s; };
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    use(ModuleID::sensors);
    // Reconciling with no demand pauses sensors before the demand returns.
    extensions.reconcile({}, t0);
    log->clear();

    // Any entry counts as demand, even an empty one.
    EXPECT_EQ(extensions.reconcile({{ModuleID::sensors, Demand()}}, t0 + 1s), std::nullopt);
    EXPECT_THAT(*log, IsEmpty());
    EXPECT_TRUE(extensions.paused().isEmpty());
    EXPECT_TRUE(extensions.active().isEmpty()) << "active again only once a pass uses it";
}

TEST_F(SamplingExtensionsTests, TheDefaultPauseSuspendsAndLeavesNothingToRelease) {
    // An extension keeping the default pause is suspended by it, and with no release deadline it
    // leaves paused at once.
    sensors.setUp = [](FakeExtension& extension) { extension.keepsDefaultPause = true; };
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    use(ModuleID::sensors);
    log->clear();

    EXPECT_EQ(extensions.reconcile({}, t0), std::nullopt);
    EXPECT_THAT(*log, ElementsAre("sensors#1.pause", "sensors#1.suspend", "sensors#1.releaseIdle"));
    EXPECT_TRUE(extensions.paused().isEmpty());
    EXPECT_EQ(extensions.nextIdleDeadline(), std::nullopt);
}

TEST_F(SamplingExtensionsTests, SuspendingAPausedModuleEndsItsReleases) {
    sensors.setUp = [](FakeExtension& extension) { extension.releaseDeadline = t0 + 60s; };
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    use(ModuleID::sensors);
    extensions.reconcile({}, t0);
    log->clear();

    // Suspending drops the module from paused, so later releaseIdle and reconcile calls leave it
    // alone.
    extensions.suspend(ModuleID::sensors);
    EXPECT_THAT(*log, ElementsAre("sensors#1.suspend"));
    EXPECT_TRUE(extensions.paused().isEmpty());
    log->clear();
    EXPECT_EQ(extensions.releaseIdle(t0 + 100s), std::nullopt);
    EXPECT_EQ(extensions.reconcile({}, t0 + 100s), std::nullopt);
    EXPECT_THAT(*log, IsEmpty());
}

TEST_F(SamplingExtensionsTests, TheEarliestIdleDeadlineAmongPausedExtensionsWins) {
    sensors.setUp = [](FakeExtension& extension) { extension.releaseDeadline = t0 + 90s; };
    weather.setUp = [](FakeExtension& extension) { extension.releaseDeadline = t0 + 30s; };
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    extensions.registerFactory(ModuleID::weather, weather.factory());
    use(ModuleID::sensors);
    use(ModuleID::weather);

    // Both are paused; the earlier of the two release deadlines, 30 s in, is returned.
    EXPECT_EQ(extensions.reconcile({}, t0), t0 + 30s);
    EXPECT_EQ(extensions.releaseIdle(t0 + 30s), t0 + 90s) << "weather released, sensors still waits";
    EXPECT_EQ(extensions.paused(), ModuleSet{ModuleID::sensors});
}

TEST_F(SamplingExtensionsTests, WakeReachesActivePausedAndReleasedExtensions) {
    sensors.setUp = [](FakeExtension& extension) { extension.releaseDeadline = t0 + 60s; };
    extensions.registerFactory(ModuleID::sensors, sensors.factory());
    extensions.registerFactory(ModuleID::weather, weather.factory());
    extensions.registerFactory(ModuleID::cpu, FakeExtensionFactory{"cpu", log}.factory());
    use(ModuleID::sensors);
    use(ModuleID::weather);
    use(ModuleID::cpu);
    // cpu keeps its demand; weather, with no deadline set up, is released; sensors waits paused
    // until t0 + 60 s.
    extensions.reconcile({{ModuleID::cpu, Demand::menuBar}}, t0);  // sensors paused, weather released
    ASSERT_EQ(extensions.paused(), ModuleSet{ModuleID::sensors});
    log->clear();

    extensions.systemDidWake();
    // Each of the three made extensions hears the wake once, whatever its state.
    EXPECT_THAT(*log,
                ElementsAre("cpu#1.systemDidWake", "weather#1.systemDidWake", "sensors#1.systemDidWake"));
}

}  // namespace sampling_extensions_tests
}  // namespace varnel
