#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Sensors/Access/HardwareDescription.h"
#include "Sensors/Access/SensorsDemand.h"
#include "Sensors/Access/SensorsSample.h"

namespace varnel {

/// What varnel-sensors was asked to do, from its command line.
struct SensorsToolOptions {
    /// The folder the Linux sources read under.
    std::string root = "/";
    /// Provider passes to run and print.
    int passes = 3;
    /// A simulated machine of the fixtures ("m5-max") instead of the Linux sources.
    std::optional<std::string> simulated;
};

/// The options of `arguments` (without the program name): "--root DIR", "--passes N" (1…1000),
/// "--simulated NAME"; a message for anything else.
std::expected<SensorsToolOptions, std::string> parseSensorsToolOptions(
    std::span<const std::string_view> arguments);

/// The demand of the open sensors dropdown with CPU and GPU detail, full fan detail and the
/// unidentified sensors: everything a provider pass can read.
SensorsDemand sensorsToolDemand();

/// The JSON form of a pass: temperature groups, others, fans, power, frequencies, availability.
/// Absent figures are null.
nlohmann::ordered_json sensorsSampleJSON(const SensorsSample& sample);

/// The JSON form of a hardware description.
nlohmann::ordered_json hardwareDescriptionJSON(const HardwareDescription& hardware);

/// The Linux mapping under `root`: SMC keys (key ← files, label), HID temperature services and the
/// IOReport channels of each kind (or why there are none), and a "notice" naming what the system
/// lacks when it has no sensors at all.
nlohmann::ordered_json linuxSensorsMappingJSON(const std::string& root);

}  // namespace varnel
