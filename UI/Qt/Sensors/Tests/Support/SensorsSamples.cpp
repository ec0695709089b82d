/*
 * Fills a sensors view model with one of two fixed sample machines. Each function sets the unit,
 * marks the model as having data, and then sets temperature rows, fan rows and power. The Max
 * sample also sets CPU and GPU frequencies. Every temperature row comes from one helper, so each
 * row's mean and minimum are derived from its maximum.
 */
#include "Support/SensorsSamples.h"

namespace varnel::samples {

namespace {

// The mean is 3 and the minimum 6 below the maximum: 71.6 gives a mean of 68.6 and a minimum of
// 65.6. Without an explicit count, a row reports two sensors.
SensorTemperatureRow temperature(SensorTemperatureKind kind, double maximum, std::int64_t count = 2) {
    SensorTemperatureRow row;
    row.kind = kind;
    row.maximum = maximum;
    row.mean = maximum - 3;
    row.minimum = maximum - 6;
    row.sensorCount = count;
    return row;
}

}  // namespace

void fillMaxMachine(SensorsViewModel& model) {
    using K = SensorTemperatureKind;
    model.setUnit(TemperatureUnit::celsius);
    model.setHasData(true);
    model.setTemperatures({temperature(K::cpu, 71.6, 12), temperature(K::gpu, 58.2, 8),
                           temperature(K::battery, 33.1), temperature(K::ssd, 41.7),
                           temperature(K::airflow, 38.4), temperature(K::wifi, 52.9),
                           temperature(K::thunderboltLeft, 44.0), temperature(K::thunderboltRight, 101.3)});
    model.setFans({SensorFanRow::make(0, 2310, 1200, 5700, std::nullopt, false, SensorFanPosition::left),
                   SensorFanRow::make(1, 2480, 1200, 6300, std::nullopt, false, SensorFanPosition::right)});
    SensorPower power(41.8, 94.2, 20.1, 4.69, std::nullopt, 9.61, 14.25, 0.12, 1.38, {}, {}, 3.4, 12.3);
    model.setPower(power);
    model.setShowsCPUPerformance(true);
    model.setCPUFrequencies({{"E", "Efficiency", 1.02e9, 0.3}, {"P", "Performance", 3.38e9, 0.6}});
    model.setGPUFrequency(SensorFrequencyRow{"gpu", "GPU", 1.13e9, 0.4});
}

void fillLinuxLaptop(SensorsViewModel& model) {
    using K = SensorTemperatureKind;
    model.setUnit(TemperatureUnit::celsius);
    model.setHasData(true);
    model.setTemperatures({temperature(K::cpu, 54.0, 4), temperature(K::battery, 41.5, 1),
                           temperature(K::ssd, 38.9, 1), temperature(K::wifi, 46.0, 1)});
    // The only fan passes std::nullopt for its last three arguments, where the Max sample passes
    // false and a fan position.
    model.setFans({SensorFanRow::make(0, 2890, 0, 4800, std::nullopt, std::nullopt, std::nullopt)});
    // Default-constructed power with only the system and battery figures set, both to the same
    // 11.4.
    SensorPower power;
    power.system = 11.4;
    power.battery = 11.4;
    model.setPower(power);
}

}  // namespace varnel::samples
