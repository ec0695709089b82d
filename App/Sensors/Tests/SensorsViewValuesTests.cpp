/*
 * Tests the pure conversions in SensorsViewValues: sample readings into temperature, fan and
 * frequency rows, source availability into notices, a sample into a SensorsViewModel, performance
 * figures from a sample, and bar values from the model. Row order, missing readings, and how a
 * later, sparser sample empties what the previous one filled are checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "App/Sensors/SensorsViewValues.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/Sensors/SensorsViewModel.h"

namespace varnel {
namespace sensors_view_values_tests {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a frequency level whose summary carries the given hertz and a fixed 0.5.
LevelFrequency level(std::string cluster, std::optional<int> index, std::optional<std::string> name,
                     double hertz) {
    return LevelFrequency{std::move(cluster), index, std::move(name), FrequencySummary{hertz, 0.5}};
}

// Turns rows into "id/title" strings so order and titles are compared together.
std::vector<std::string> ids(const std::vector<SensorFrequencyRow>& rows) {
    std::vector<std::string> result;
    for (const SensorFrequencyRow& row : rows)
        result.push_back(row.id + "/" + row.title);
    return result;
}

TEST(SensorsViewValuesTests, TemperatureAndFanRowsKeepTheSampleOrderAndMapNamesAndModes) {
    SensorsSample sample;
    // Fields after the group read as maximum, mean, minimum and sensor count; the CPU group's 71
    // is used as the bar's maximum in a later test.
    sample.temperatures = {
        TemperatureGroupReading{SensorGroup::ssd, 41, 40, 39, 2},
        TemperatureGroupReading{SensorGroup::cpu, 70, 60, 50, 12},
    };
    // Fields are index, position, reading, minimum, maximum, target and mode; fan 2 reports only
    // its index and a zero reading.
    sample.fans = {
        FanReading{0, FanPosition::left, 1800, 1200, 6000, 2000, FanMode::manual},
        FanReading{1, FanPosition::right, 1700, 1200, 6000, std::nullopt, FanMode::automatic},
        FanReading{2, std::nullopt, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    const std::vector<SensorTemperatureRow> temperatures = SensorsViewValues::temperatureRows(sample);
    ASSERT_EQ(temperatures.size(), 2U);
    EXPECT_EQ(temperatures[0].kind, SensorTemperatureKind::ssd);
    EXPECT_EQ(temperatures[1].kind, SensorTemperatureKind::cpu);
    EXPECT_EQ(temperatures[1].mean, 60);
    EXPECT_EQ(temperatures[1].minimum, 50);
    EXPECT_EQ(temperatures[1].sensorCount, 12);

    const std::vector<SensorFanRow> fans = SensorsViewValues::fanRows(sample);
    ASSERT_EQ(fans.size(), 3U);
    EXPECT_EQ(fans[0].position, SensorFanPosition::left);
    EXPECT_EQ(fans[0].isManual, true);
    EXPECT_EQ(fans[0].targetRPM, 2000);
    EXPECT_EQ(fans[1].position, SensorFanPosition::right);
    EXPECT_EQ(fans[1].isManual, false);
    EXPECT_EQ(fans[2].position, std::nullopt);
    EXPECT_EQ(fans[2].isManual, std::nullopt) << "no mode reported";
}

TEST(SensorsViewValuesTests, NoticesPerSourceStatus) {
    using enum UnavailableReason;
    // Disabled in settings gives no notice; repeated failures read as not responding; an
    // unexpected response and a missing source both read as unavailable.
    const SensorsAvailability availability{
        {SensorSource::smc, SourceStatus::unavailable(repeatedFailures)},
        {SensorSource::ioReportCPU, SourceStatus::unavailable(disabledInSettings)},
        {SensorSource::ioReportGPU, SourceStatus::unavailable(unexpectedResponse)},
        {SensorSource::hid, SourceStatus::unavailable(missing)},
    };
    EXPECT_THAT(SensorsViewValues::sourceNotices(availability),
                ElementsAre(notice(SensorsSourceSetting::smc, SensorsSourceProblem::notResponding),
                            notice(SensorsSourceSetting::ioReportGPU, SensorsSourceProblem::unavailable),
                            notice(SensorsSourceSetting::hid, SensorsSourceProblem::unavailable)));
    const SensorsAvailability quiet{{SensorSource::smc, SourceStatus::available()},
                                    {SensorSource::hid, SourceStatus::unused()}};
    // Available and unused sources give no notice.
    EXPECT_THAT(SensorsViewValues::sourceNotices(quiet), IsEmpty());
}

TEST(SensorsViewValuesTests, LevelsShowInSampleOrderButPerformanceOrdersThemByLevelIndex) {
    SensorsSample sample;
    // X has neither index nor name, so it is titled by its first place, "Level 1"; Y has a name
    // but no index.
    sample.frequencies.cpu = {
        level("X", std::nullopt, std::nullopt, 1.0e9),
        level("P", 1, "Performance", 3.5e9),
        level("Y", std::nullopt, "Turbo", 2.0e9),
        level("E", 0, "Efficiency", 2.2e9),
    };
    SensorsViewModel model;
    SensorsViewValues::updateModel(sample, model);
    EXPECT_THAT(ids(model.cpuFrequencies()),
                ElementsAre("X/Level 1", "P/Performance", "Y/Turbo", "E/Efficiency"));

    const auto figures = SensorsViewValues::performanceFigures(sample, TemperatureUnit::celsius);
    // E and P come first by index 0 and 1, then X and Y in sample order, keeping the titles from
    // the sample order.
    EXPECT_THAT(ids(figures.cpu.frequencies),
                ElementsAre("E/Efficiency", "P/Performance", "X/Level 1", "Y/Turbo"))
        << "indexed levels first, unindexed ones after in sample order, titled by their first place";
    // The bar's CPU frequency here is 3.5e9, the P level's value.
    EXPECT_EQ(SensorsViewValues::barValues(model).cpuFrequency, 3.5e9);
}

TEST(SensorsViewValuesTests, PerformanceFiguresTakePowerGPUAndTheGPUGroupMaximum) {
    SensorsSample sample;
    sample.power.cpu = 4.5;
    sample.power.gpu = 2.25;
    // Only the CPU reading is marked estimated, so the CPU figure carries the flag.
    sample.power.estimated = {EnergyReading::cpu};
    sample.frequencies.gpu = FrequencySummary{1.2e9, 0.3};
    auto figures = SensorsViewValues::performanceFigures(sample, TemperatureUnit::fahrenheit);
    EXPECT_EQ(figures.cpu.power, 4.5);
    EXPECT_TRUE(figures.cpu.powerIsEstimated);
    EXPECT_EQ(figures.gpu.hertz, 1.2e9);
    EXPECT_EQ(figures.gpu.power, 2.25);
    EXPECT_EQ(figures.gpu.maximumTemperature, std::nullopt) << "no gpu group";
    EXPECT_EQ(figures.gpu.temperatureUnit, TemperatureUnit::fahrenheit);

    sample.temperatures = {TemperatureGroupReading{SensorGroup::gpu, 55, 50, 45, 3}};
    // A GPU temperature group now present supplies its maximum, 55.
    figures = SensorsViewValues::performanceFigures(sample, TemperatureUnit::celsius);
    EXPECT_EQ(figures.gpu.maximumTemperature, 55);
    EXPECT_FALSE(SensorsViewValues::performanceFigures(SensorsSample{}, TemperatureUnit::celsius)
                     .cpu.powerIsEstimated);
}

TEST(SensorsViewValuesTests, UpdateAndBarValuesOfAFullSample) {
    SensorsSample sample;
    sample.temperatures = {
        TemperatureGroupReading{SensorGroup::cpu, 71, 60, 50, 12},
        TemperatureGroupReading{SensorGroup::battery, std::nullopt, std::nullopt, std::nullopt, 0}};
    sample.fans = {FanReading{0, std::nullopt, 2400, 1200, 6000, {}, {}},
                   FanReading{1, std::nullopt, 3000, 1200, 6000, {}, {}},
                   FanReading{2, std::nullopt, std::nullopt, 1200, 6000, {}, {}}};
    sample.power.system = 20;
    sample.power.cpu = 5;
    sample.power.gpu = 1;
    sample.power.display = 2;
    sample.power.notUpdating = {EnergyReading::gpu};
    sample.frequencies.gpu = FrequencySummary{0.9e9, 0.1};
    sample.others = OtherTemperatures::found({OtherTemperature{"Tx0A", 33}});
    // The missing HID source is the one notice expected.
    sample.availability.set(SensorSource::hid, SourceStatus::unavailable(UnavailableReason::missing));

    SensorsViewModel model;
    SensorsViewValues::updateModel(sample, model);
    EXPECT_TRUE(model.hasData());
    EXPECT_EQ(model.temperatures().size(), 2U);
    EXPECT_EQ(model.fans().size(), 3U);
    EXPECT_EQ(model.power().display, 2);
    EXPECT_EQ(model.power().notUpdating, std::set<SensorEnergyReading>{SensorEnergyReading::gpu});
    ASSERT_TRUE(model.gpuFrequency().has_value());
    EXPECT_EQ(model.gpuFrequency()->id, "gpu");
    EXPECT_EQ(model.gpuFrequency()->title, "GPU");
    ASSERT_NE(model.others().foundRows(), nullptr);
    EXPECT_EQ(model.others().foundRows()->at(0).key, "Tx0A");
    EXPECT_EQ(model.notices().size(), 1U);

    const SensorsBarValues bar = SensorsViewValues::barValues(model);
    EXPECT_EQ(bar.temperatures, (std::map<SensorTemperatureKind, double>{{SensorTemperatureKind::cpu, 71}}))
        << "a group without maximum gives no bar temperature";
    EXPECT_EQ(bar.fanRPM, 3000);
    EXPECT_EQ(bar.fanFraction, model.fanFraction());
    EXPECT_EQ(bar.systemPower, 20);
    EXPECT_EQ(bar.cpuPower, 5);
    EXPECT_EQ(bar.gpuPower, 1);
    EXPECT_EQ(bar.notUpdating, std::set<SensorEnergyReading>{SensorEnergyReading::gpu});
    // The sample has no CPU levels, so there is no bar CPU frequency.
    EXPECT_EQ(bar.cpuFrequency, std::nullopt);

    // A following sample without fans, others or GPU figures empties them.
    SensorsSample next;
    // A sample still searching for other temperatures, with progress 0.25 and nothing else set.
    next.others = OtherTemperatures::searching(0.25);
    SensorsViewValues::updateModel(next, model);
    EXPECT_THAT(model.fans(), IsEmpty());
    EXPECT_EQ(model.gpuFrequency(), std::nullopt);
    ASSERT_NE(model.others().searchingCase(), nullptr);
    EXPECT_EQ(model.others().searchingCase()->progress, 0.25);
    EXPECT_EQ(SensorsViewValues::barValues(model).fanRPM, std::nullopt);
    EXPECT_EQ(SensorsViewValues::barValues(model).gpuPower, std::nullopt);
    // An empty sample collapses the other-temperatures section.
    SensorsViewValues::updateModel(SensorsSample{}, model);
    EXPECT_TRUE(model.others().isCollapsed());
}

}  // namespace sensors_view_values_tests
}  // namespace varnel
