/*
 * Tests SensorsExtension over a simulated machine. configure changes the visible and unseen
 * demands only when given a SensorsDemand or a SensorsPassDemand. A pass reads a second time, with
 * the unseen demand, only when its demand carries a visible bit and the background bit. The
 * provider is left on the visible demand afterwards. The extension factory makes the back ends
 * only when it is called.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>

#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/SensorsExtension.h"

namespace varnel {
namespace sensors_extension_tests {

using namespace std::chrono_literals;

// Builds a demand wanting only the given sensor groups, with every other field defaulted.
SensorsDemand groups(std::set<SensorGroup> wanted) {
    SensorsDemand demand;
    demand.groups = std::move(wanted);
    return demand;
}

// An extension over the simulated generation-5 Max; passes on a fixed instant.
struct Extension {
    // Dereferences the optional machine at once; the test relies on the m5Max profile being made.
    SimulatedSensorMachine machine = *SimulatedSensorMachine::m5Max();
    SensorsExtension extension{machine.backends(PSVRCalibrationStore::none())};

    // Every call is a pass at the same instant (5000 s), with a 5 s baseline age and the given
    // demand.
    sampling::ExtensionPayload sample(Demand demand) {
        SampleContext context;
        context.instant = ContinuousInstant(5000s);
        context.maxBaselineAge = 5s;
        context.demand = demand;
        return extension.sample(context);
    }
};

const SensorsDemand cpuGroup = groups({SensorGroup::cpu});
const SensorsDemand batteryGroup = groups({SensorGroup::battery});

// An integer, a string and an empty configuration each leave the visible demand, the unseen demand
// and the provider's demand as they were.
TEST(SensorsExtensionTests, ConfigurationsOfOtherTypesChangeNothing) {
    Extension e;
    e.extension.configure(SensorsPassDemand{cpuGroup, batteryGroup});
    for (const ExtensionConfiguration& other :
         {ExtensionConfiguration(7), ExtensionConfiguration(std::string("cpu")), ExtensionConfiguration()}) {
        e.extension.configure(other);
        EXPECT_EQ(e.extension.visible(), cpuGroup);
        EXPECT_EQ(e.extension.unseen(), batteryGroup);
        EXPECT_EQ(e.extension.provider().demand(), cpuGroup);
    }
}

// A plain SensorsDemand becomes the visible demand and drops the unseen demand that was set
// before.
TEST(SensorsExtensionTests, APlainDemandDropsTheUnseenOne) {
    Extension e;
    e.extension.configure(SensorsPassDemand{cpuGroup, batteryGroup});
    e.extension.configure(batteryGroup);
    EXPECT_EQ(e.extension.visible(), batteryGroup);
    EXPECT_FALSE(e.extension.unseen().has_value());
    EXPECT_EQ(e.extension.provider().demand(), batteryGroup);
}

// In the table, menu bar or detail with background reads twice. Background alone, background with
// live, and visible without background read once.
TEST(SensorsExtensionTests, ReadsTwiceOnlyOnVisiblePassesThatCarryTheBackgroundBit) {
    const struct {
        const char* what;
        Demand demand;
        bool readsTwice;
    } cases[] = {
        {"menu bar + background", Demand{Demand::menuBar, Demand::background}, true},
        {"detail + background + live", Demand{Demand::detail, Demand::background, Demand::live}, true},
        {"background only", Demand::background, false},
        {"background with live only", Demand{Demand::background, Demand::live}, false},
        {"visible without background", Demand::visible, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Extension e;
        e.extension.configure(SensorsPassDemand{cpuGroup, batteryGroup});
        const sampling::ExtensionPayload payload = e.sample(c.demand);
        ASSERT_NE(payload, nullptr);
        // One read gives a plain SensorsSample for the visible CPU group only.
        if (!c.readsTwice) {
            const auto* sample = std::any_cast<SensorsSample>(payload.get());
            ASSERT_NE(sample, nullptr);
            EXPECT_NE(sample->temperature(SensorGroup::cpu), nullptr);
            EXPECT_EQ(sample->temperature(SensorGroup::battery), nullptr);
            continue;
        }
        // Two reads give a SensorsPass. Its sample follows the CPU demand and its unseen sample
        // the battery demand.
        const auto* pass = std::any_cast<SensorsPass>(payload.get());
        ASSERT_NE(pass, nullptr);
        EXPECT_NE(pass->sample.temperature(SensorGroup::cpu), nullptr);
        EXPECT_EQ(pass->sample.temperature(SensorGroup::battery), nullptr);
        ASSERT_TRUE(pass->unseen.has_value());
        EXPECT_EQ(pass->unseen->temperature(SensorGroup::cpu), nullptr) << "read with the unseen demand";
        EXPECT_NE(pass->unseen->temperature(SensorGroup::battery), nullptr);
        EXPECT_EQ(e.extension.provider().demand(), cpuGroup) << "the visible demand again afterwards";
    }
}

// With no unseen demand, even a menu bar pass with background yields a plain SensorsSample.
TEST(SensorsExtensionTests, WithoutAnUnseenDemandEveryPassReadsOnce) {
    Extension e;
    e.extension.configure(SensorsPassDemand{cpuGroup, std::nullopt});
    const sampling::ExtensionPayload payload = e.sample(Demand{Demand::menuBar, Demand::background});
    ASSERT_NE(payload, nullptr);
    EXPECT_NE(std::any_cast<SensorsSample>(payload.get()), nullptr);
}

// The back-end callable runs only when the returned factory is called. The extension it makes
// starts with an empty visible demand and no unseen demand.
TEST(SensorsExtensionTests, TheFactoryMakesAnEmptyExtensionOverTheChosenBackEnds) {
    SimulatedSensorMachine machine = *SimulatedSensorMachine::m5Max();
    int asked = 0;
    const SamplingExtensionFactory factory = SensorsExtension::factory([&] {
        ++asked;
        return machine.backends(PSVRCalibrationStore::none());
    });
    EXPECT_EQ(asked, 0) << "nothing is made before the worker asks";
    const std::unique_ptr<SamplingExtensionProvider> made = factory();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(asked, 1);
    const auto& extension = dynamic_cast<const SensorsExtension&>(*made);
    EXPECT_TRUE(extension.visible().isEmpty());
    EXPECT_FALSE(extension.unseen().has_value());
}

}  // namespace sensors_extension_tests
}  // namespace varnel
