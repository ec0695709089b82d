/*
 * Builds, combines and inspects sensor demands, and maps each power reading to its series key and
 * SMC key. The constructor turns the `systemPower` flag into the `power` set, since no flag is
 * stored; `merged` joins two demands field by field; `popover` and `background` are the fixed and
 * hidden-row-driven presets handed to the provider.
 */
#include "Sensors/Access/SensorsDemand.h"

#include <algorithm>

#include "Sensors/Access/SensorCatalog.h"
#include "Sensors/Access/SensorSeriesID.h"

namespace varnel {

SensorsDemand::SensorsDemand(std::set<SensorGroup> groups_, bool others_, FanDetail fans_, bool systemPower_,
                             std::optional<std::set<PowerReading>> power_, CPUPerformance cpuPerformance_,
                             bool cpuPowerEstimate_, bool gpuPerformance_, bool isPowerConstrained_,
                             std::set<SensorSource> disabledSources_)
    : groups(std::move(groups_)),
      others(others_),
      fans(fans_),
      cpuPerformance(cpuPerformance_),
      cpuPowerEstimate(cpuPowerEstimate_),
      gpuPerformance(gpuPerformance_),
      isPowerConstrained(isPowerConstrained_),
      disabledSources(std::move(disabledSources_)) {
    // An explicit `power`, even an empty set, wins over `systemPower_`; with neither, `power`
    // stays empty.
    if (power_) {
        power = std::move(*power_);
    } else if (systemPower_) {
        power = systemReadings();
    }
}

void SensorsDemand::setSystemPower(bool on) {
    if (on) {
        power = systemReadings();
    } else {
        power.clear();
    }
}

bool SensorsDemand::isEmpty() const noexcept {
    return groups.empty() && !others && fans == FanDetail::none && power.empty() &&
           cpuPerformance == CPUPerformance::none && !cpuPowerEstimate && !gpuPerformance;
}

SensorsDemand SensorsDemand::merged(const SensorsDemand& other) const {
    SensorsDemand result = *this;
    result.groups.insert(other.groups.begin(), other.groups.end());
    result.others = others || other.others;
    // std::max on the depth enums picks the later case: none < speed < full, and none < menuBar <
    // detail.
    result.fans = std::max(fans, other.fans);
    result.power.insert(other.power.begin(), other.power.end());
    result.cpuPerformance = std::max(cpuPerformance, other.cpuPerformance);
    result.cpuPowerEstimate = cpuPowerEstimate || other.cpuPowerEstimate;
    result.gpuPerformance = gpuPerformance || other.gpuPerformance;
    result.isPowerConstrained = isPowerConstrained || other.isPowerConstrained;
    // Disabled sources are joined too, so a source disabled in either demand stays disabled.
    result.disabledSources.insert(other.disabledSources.begin(), other.disabledSources.end());
    return result;
}

const SensorsDemand& SensorsDemand::popover() {
    // Asks for every group, every power reading, fan speeds and graphics performance, but no
    // unidentified keys, no processor performance and no power estimate; built on first call.
    static const SensorsDemand demand(
        std::set<SensorGroup>(allSensorGroups.begin(), allSensorGroups.end()), false, FanDetail::speed, false,
        std::set<PowerReading>(allPowerReadings.begin(), allPowerReadings.end()), CPUPerformance::none, false,
        true, false, {});
    return demand;
}

const std::set<SensorsDemand::PowerReading>& SensorsDemand::systemReadings() {
    static const std::set<PowerReading> readings{PowerReading::system, PowerReading::adapter,
                                                 PowerReading::adapterVoltage, PowerReading::adapterCurrent,
                                                 PowerReading::battery};
    return readings;
}

std::vector<SensorsDemand::PowerReading> SensorsDemand::visible(const std::set<std::string>& hiddenIDs) {
    std::vector<PowerReading> readings;
    for (PowerReading reading : allPowerReadings) {
        // Each reading is kept unless its series key, such as "power.display", is among the hidden
        // ids.
        if (!hiddenIDs.contains(std::string(seriesKey(reading)))) readings.push_back(reading);
    }
    return readings;
}

SensorsDemand SensorsDemand::background(const std::set<std::string>& hiddenIDs, bool gpu) {
    const auto hidden = [&](std::string_view id) { return hiddenIDs.contains(std::string(id)); };
    std::set<SensorGroup> groups;
    for (SensorGroup group : allSensorGroups) {
        // A group is kept unless its row id, such as "temperature.ssd", is hidden.
        if (!hiddenIDs.contains(SensorSeriesID::temperature(group))) groups.insert(group);
    }
    const std::vector<PowerReading> shown = visible(hiddenIDs);
    // Graphics stays wanted while either its power or its frequency row is shown: hiding only
    // "power.gpu" keeps it, hiding both drops it, and `gpu` false drops it regardless.
    const bool gpuWanted = gpu && !(hidden(SensorSeriesID::gpuPower) && hidden(SensorSeriesID::gpuFrequency));
    // Fan speeds are always asked for, and the processor power estimate follows whether the
    // "power.cpu" row is shown.
    return SensorsDemand(std::move(groups), false, FanDetail::speed, false,
                         std::set<PowerReading>(shown.begin(), shown.end()), CPUPerformance::none,
                         !hidden(SensorSeriesID::cpuPower), gpuWanted, false, {});
}

std::string_view seriesKey(SensorsDemand::PowerReading reading) noexcept {
    using R = SensorsDemand::PowerReading;
    switch (reading) {
        case R::system:
            return SensorSeriesID::systemPower;
        case R::adapter:
            return SensorSeriesID::adapterPower;
        case R::adapterVoltage:
            return SensorSeriesID::adapterVoltage;
        case R::adapterCurrent:
            return SensorSeriesID::adapterCurrent;
        case R::battery:
            return SensorSeriesID::batteryPower;
        case R::display:
            return SensorSeriesID::displayPower;
        case R::busVoltage:
            return SensorSeriesID::busVoltage;
    }
    // Reached only for a value outside the enum's cases; it gives an empty key.
    return {};
}

SMCKey powerReadingSMCKey(SensorsDemand::PowerReading reading) noexcept {
    using R = SensorsDemand::PowerReading;
    switch (reading) {
        case R::system:
            return SensorCatalog::systemPowerKey;
        case R::adapter:
            return SensorCatalog::adapterPowerKey;
        case R::adapterVoltage:
            return SensorCatalog::adapterVoltageKey;
        case R::adapterCurrent:
            return SensorCatalog::adapterCurrentKey;
        case R::battery:
            return SensorCatalog::batteryPowerKey;
        case R::display:
            return SensorCatalog::displayPowerKey;
        case R::busVoltage:
            return SensorCatalog::busVoltageKey;
    }
    // A value outside the enum's cases falls back to the system power key.
    return SensorCatalog::systemPowerKey;
}

}  // namespace varnel
