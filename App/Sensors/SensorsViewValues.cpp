/*
 * Turns a sensors sample into the interface's values. It builds temperature, fan and frequency
 * rows, power figures, the state of unidentified sensors and source notices, and writes them into
 * the sensors view model. It also derives the status item's figures from that model and the
 * performance figures from a sample. Reading-side enumerations reach interface ones through their
 * string names, and the private helpers do the per-item conversions that updateModel chains in one
 * batch.
 */
#include "App/Sensors/SensorsViewValues.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Foundation/ObservationRegistry.h"
#include "UI/Sensors/SensorsFormat.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/CoreLevel.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel::SensorsViewValues {
namespace {

// The reading side's enumerations and the interface's share their case names; matching by name
// keeps the two free to diverge, a name without a counterpart giving none.
std::optional<SensorTemperatureKind> kind(SensorGroup group) {
    return sensorTemperatureKindFromString(toString(group));
}

// An absent position stays absent, and a present position whose name has no interface counterpart
// becomes absent too.
std::optional<SensorFanPosition> position(std::optional<FanPosition> position) {
    if (!position) return std::nullopt;
    return sensorFanPositionFromString(toString(*position));
}

// Walks allEnergyReadings rather than the set, so the result follows that list's order of
// inclusion and holds only readings that are in `readings` and have a named counterpart. An empty
// set yields an empty result.
std::set<SensorEnergyReading> energyReadings(EnergyReadingSet readings) {
    std::set<SensorEnergyReading> result;
    for (EnergyReading reading : allEnergyReadings) {
        if (!readings.contains(reading)) continue;
        if (const auto match = sensorEnergyReadingFromString(toString(reading))) result.insert(*match);
    }
    return result;
}

// `levelCount`: how many levels the processor has. The one level of a processor without
// performance levels has no name and reads as its core count.
SensorFrequencyRow frequencyRow(const LevelFrequency& level, std::int64_t position, std::size_t levelCount) {
    const std::optional<std::string_view> name =
        level.levelName ? std::optional<std::string_view>(*level.levelName) : std::nullopt;
    // For example, a single level with no name and 8 logical CPUs takes its title from
    // CoreLevel::countTitle(8) and sets titleCountsCores. A second level, a non-empty name or zero
    // CPUs falls back to levelTitle, using the level index or else `position`.
    const bool plainCount = levelCount == 1 && (!name || name->empty()) && level.logicalCPUs > 0;
    return SensorFrequencyRow{
        .id = level.clusterType,
        .title = plainCount
                     ? CoreLevel::countTitle(level.logicalCPUs)
                     : SensorsFormat::levelTitle(name, level.levelIndex ? *level.levelIndex : position),
        .hertz = level.summary.hertz,
        .activeFraction = level.summary.activeFraction,
        .titleCountsCores = plainCount,
    };
}

// No others means collapsed. A sensor list means found, with one row per sensor in list order.
// Anything else is still searching, with a progress fraction of 0 when none is reported.
SensorOthersState othersState(const std::optional<OtherTemperatures>& others) {
    if (!others) return SensorOthersState::collapsed();
    if (const auto* sensors = others->sensors()) {
        std::vector<SensorOtherRow> rows;
        rows.reserve(sensors->size());
        for (const OtherTemperature& sensor : *sensors)
            rows.push_back(SensorOtherRow{sensor.key, sensor.celsius, sensor.name});
        return SensorOthersState::found(std::move(rows));
    }
    return SensorOthersState::searching(others->searchedFraction().value_or(0));
}

SensorPower power(const PowerReadings& readings) {
    return SensorPower(readings.system, readings.adapter, readings.adapterVoltage, readings.adapterCurrent,
                       readings.battery, readings.gpu, readings.cpu, readings.neuralEngine, readings.memory,
                       energyReadings(readings.notUpdating), energyReadings(readings.estimated),
                       readings.display, readings.busVoltage);
}

// Keeps the largest present figure and skips absent ones, so empty or all-absent rows give
// nullopt. Because the comparison is strict, the first of equal values wins.
template <class Rows, class Figure>
std::optional<double> highest(const Rows& rows, Figure figure) {
    std::optional<double> best;
    for (const auto& row : rows) {
        const std::optional<double> value = figure(row);
        if (value && (!best || *value > *best)) best = value;
    }
    return best;
}

}  // namespace

std::vector<SensorTemperatureRow> temperatureRows(const SensorsSample& sample) {
    std::vector<SensorTemperatureRow> rows;
    rows.reserve(sample.temperatures.size());
    for (const TemperatureGroupReading& reading : sample.temperatures) {
        const std::optional<SensorTemperatureKind> rowKind = kind(reading.group);
        // A group whose kind has no interface counterpart is skipped, so there can be fewer rows
        // than groups.
        if (!rowKind) continue;
        rows.push_back(SensorTemperatureRow{*rowKind, reading.maximum, reading.mean, reading.minimum,
                                            reading.sensorCount});
    }
    return rows;
}

std::vector<SensorFanRow> fanRows(const SensorsSample& sample) {
    std::vector<SensorFanRow> rows;
    rows.reserve(sample.fans.size());
    for (const FanReading& fan : sample.fans) {
        std::optional<bool> isManual;
        // Any mode other than manual gives false; a fan with no mode leaves isManual absent.
        if (fan.mode) isManual = *fan.mode == FanMode::manual;
        rows.push_back(SensorFanRow::make(fan.index, fan.rpm, fan.minimumRPM, fan.maximumRPM, fan.targetRPM,
                                          isManual, position(fan.position)));
    }
    return rows;
}

void updateModel(const SensorsSample& sample, SensorsViewModel& model, EnergyCounterAccess counters) {
    // The model's setters keep the newest value but announce only what shows differently, so an
    // unchanged reading invalidates no view.
    MutationBatch batch;
    // The batch object lives until the function returns, so every setter call below lands in the
    // same batch.
    model.setHasData(true);
    model.setTemperatures(temperatureRows(sample));
    model.setFans(fanRows(sample));
    model.setPower(power(sample.power));
    // The GPU row takes a fixed id and title. With no GPU frequency in the sample, the model's GPU
    // row is cleared.
    std::optional<SensorFrequencyRow> gpu;
    if (sample.frequencies.gpu) {
        gpu = SensorFrequencyRow{"gpu", "GPU", sample.frequencies.gpu->hertz,
                                 sample.frequencies.gpu->activeFraction};
    }
    model.setGPUFrequency(std::move(gpu));
    std::vector<SensorFrequencyRow> levels;
    levels.reserve(sample.frequencies.cpu.size());
    // Each level gets its sample index as the fallback position and the total level count, so that
    // a lone unnamed level reads as a core count.
    for (std::size_t i = 0; i < sample.frequencies.cpu.size(); ++i)
        levels.push_back(frequencyRow(sample.frequencies.cpu[i], static_cast<std::int64_t>(i),
                                      sample.frequencies.cpu.size()));
    model.setCPUFrequencies(std::move(levels));
    model.setOthers(othersState(sample.others));
    // Notices are computed last and take the model's GPU reader to decide whether the GPU source
    // should say there is no graphics processor.
    model.setNotices(sourceNotices(sample.availability, counters, offersGPU(model.gpu())));
}

std::vector<std::string> sourceNotices(const SensorsAvailability& availability, EnergyCounterAccess counters,
                                       bool graphicsProcessor) {
    std::vector<std::string> notices;
    for (SensorSource source : allSensorSources) {
        // Sources are walked in allSensorSources order, and a source with no reason is available
        // and adds nothing.
        const std::optional<UnavailableReason> reason = availability[source].reason();
        if (!reason) continue;
        std::optional<SensorsSourceProblem> problem;
        switch (*reason) {
            case UnavailableReason::missing:
            case UnavailableReason::unexpectedResponse:
                problem = SensorsSourceProblem::unavailable;
                break;
            case UnavailableReason::repeatedFailures:
                problem = SensorsSourceProblem::notResponding;
                break;
            // A source turned off leaves `problem` empty, so it gets no notice.
            case UnavailableReason::disabledInSettings:
                break;
        }
        // An unavailable source gives no notice when its name has no counterpart among the source
        // settings.
        const std::optional<SensorsSourceSetting> setting = sensorsSourceSettingFromString(toString(source));
        if (problem && setting) notices.push_back(notice(*setting, *problem, counters, graphicsProcessor));
    }
    return notices;
}

SensorsBarValues barValues(const SensorsViewModel& model) {
    SensorsBarValues values;
    for (const SensorTemperatureRow& row : model.temperatures()) {
        // Only rows with a maximum count. A later row of the same kind overwrites an earlier one.
        if (row.maximum) values.temperatures[row.kind] = *row.maximum;
    }
    // Fans without a speed are ignored; for example, speeds 1200, none and 2400 give 2400.
    values.fanRPM = highest(model.fans(), [](const SensorFanRow& row) { return row.rpm; });
    values.fanFraction = model.fanFraction();
    const SensorPower& power = model.power();
    values.systemPower = power.system;
    values.cpuPower = power.cpu;
    values.gpuPower = power.gpu;
    values.cpuFrequency =
        highest(model.cpuFrequencies(), [](const SensorFrequencyRow& row) { return row.hertz; });
    values.notUpdating = power.notUpdating;
    values.estimated = power.estimated;
    // True when the model's energy-counter access does not offer CPU frequency and power.
    values.withoutEnergyCounters = !offersCPUFrequencyAndPower(model.energyCounters());
    return values;
}

PerformanceFigures performanceFigures(const SensorsSample& sample, TemperatureUnit unit) {
    const std::vector<LevelFrequency>& levels = sample.frequencies.cpu;
    // Sorting indices rather than levels keeps each level's place in the sample, which
    // frequencyRow uses as its position when a level has no index.
    std::vector<std::size_t> order(levels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A missing level index is keyed to the largest int64 so it sorts last, and stable_sort keeps
    // sample order among ties. For example, indices 1, none, 0 are visited as sample positions 2,
    // 0, 1.
    const auto key = [&levels](std::size_t i) {
        return levels[i].levelIndex ? static_cast<std::int64_t>(*levels[i].levelIndex)
                                    : std::numeric_limits<std::int64_t>::max();
    };
    std::ranges::stable_sort(order, [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });

    PerformanceFigures figures;
    figures.cpu.frequencies.reserve(order.size());
    for (std::size_t i : order)
        figures.cpu.frequencies.push_back(
            frequencyRow(levels[i], static_cast<std::int64_t>(i), levels.size()));
    figures.cpu.power = sample.power.cpu;
    figures.cpu.powerIsEstimated = sample.power.estimated.contains(EnergyReading::cpu);

    if (sample.frequencies.gpu) figures.gpu.hertz = sample.frequencies.gpu->hertz;
    figures.gpu.power = sample.power.gpu;
    // With no gpu temperature group, the maximum temperature keeps its default value.
    if (const TemperatureGroupReading* gpu = sample.temperature(SensorGroup::gpu))
        figures.gpu.maximumTemperature = gpu->maximum;
    figures.gpu.temperatureUnit = unit;
    return figures;
}

}  // namespace varnel::SensorsViewValues
