#pragma once

#include <optional>
#include <string>

namespace varnel {

/// One temperature sensor the machine's description does not name: its key and its reading in
/// degrees Celsius. Identified by `key`.
struct SensorOtherRow {
    std::string key{};
    std::optional<double> celsius{};
    /// What the hardware calls the sensor, where known; shown in place of the key.
    std::optional<std::string> name{};

    const std::string& id() const noexcept { return key; }

    /// Equal when shown the same: the same key and temperatures that show the same whole degrees
    /// in both Celsius and Fahrenheit.
    friend bool operator==(const SensorOtherRow& a, const SensorOtherRow& b) noexcept;
};

}  // namespace varnel
