/*
 * Reads back a finished sensors sample: it looks up one temperature group's reading, and it
 * flattens every present figure into keyed series values. The order of those values is fixed by
 * the sequence of loops below.
 */
#include "Sensors/Access/SensorsSample.h"

#include <algorithm>
#include <utility>

#include "Sensors/Access/SensorSeriesID.h"

namespace varnel {

// A linear scan, so with duplicate groups the earliest entry wins. The pointer points into
// `temperatures` and stays usable only while the sample is unchanged.
const TemperatureGroupReading* SensorsSample::temperature(SensorGroup group) const noexcept {
    const auto found = std::find_if(temperatures.begin(), temperatures.end(),
                                    [group](const auto& r) { return r.group == group; });
    return found == temperatures.end() ? nullptr : &*found;
}

std::vector<SensorSeriesValue> SensorsSample::seriesValues() const {
    std::vector<SensorSeriesValue> values;
    for (const TemperatureGroupReading& reading : temperatures) {
        if (reading.maximum) values.push_back({SensorSeriesID::temperature(reading.group), *reading.maximum});
    }
    for (const FanReading& fan : fans) {
        if (fan.rpm) values.push_back({SensorSeriesID::fan(fan.index), *fan.rpm});
    }
    // The GPU frequency sits inside an optional summary, so it is lifted into a local. That lets
    // it join the table below beside the power fields, which are pointed to directly.
    const std::optional<double> gpuHertz = frequencies.gpu ? frequencies.gpu->hertz : std::nullopt;
    const std::pair<std::string_view, const std::optional<double>*> fixed[] = {
        {SensorSeriesID::systemPower, &power.system},
        {SensorSeriesID::adapterPower, &power.adapter},
        {SensorSeriesID::batteryPower, &power.battery},
        {SensorSeriesID::cpuPower, &power.cpu},
        {SensorSeriesID::gpuPower, &power.gpu},
        {SensorSeriesID::neuralEnginePower, &power.neuralEngine},
        {SensorSeriesID::memoryPower, &power.memory},
        {SensorSeriesID::adapterVoltage, &power.adapterVoltage},
        {SensorSeriesID::adapterCurrent, &power.adapterCurrent},
        {SensorSeriesID::displayPower, &power.display},
        {SensorSeriesID::busVoltage, &power.busVoltage},
        {SensorSeriesID::gpuFrequency, &gpuHertz},
    };
    // Each pointer is read only within this call, while both the local and the sample's members
    // are alive.
    for (const auto& [key, value] : fixed) {
        if (*value) values.push_back({std::string(key), **value});
    }
    for (const LevelFrequency& level : frequencies.cpu) {
        if (level.summary.hertz)
            values.push_back({SensorSeriesID::cpuFrequency(level.clusterType), *level.summary.hertz});
    }
    return values;
}

}  // namespace varnel
