#pragma once

#include <optional>
#include <string>

namespace varnel {

/// One display row of a sensors card, already formatted. Equality compares all six fields.
struct SensorCardRow {
    /// The row id (SensorRowID).
    std::string id{};
    std::string title{};
    std::string value{};
    /// The row's energy counter has stalled.
    bool notUpdating = false;
    /// The figure is estimated from another sensor.
    bool estimated = false;
    /// Help text and spoken hint, if any.
    std::optional<std::string> help{};

    friend bool operator==(const SensorCardRow&, const SensorCardRow&) = default;
};

}  // namespace varnel
