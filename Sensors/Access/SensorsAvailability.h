#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>

#include "Sensors/Access/SensorSource.h"
#include "Sensors/Access/SourceStatus.h"

namespace varnel {

/// The status of each sensor source in a pass: a table from source to status, held inline.
class SensorsAvailability {
public:
    SensorsAvailability() noexcept = default;
    SensorsAvailability(std::initializer_list<std::pair<SensorSource, SourceStatus>> statuses) noexcept {
        for (const auto& [source, status] : statuses)
            set(source, status);
    }

    /// The stored status of `source`, or `unused` when the table has none.
    SourceStatus operator[](SensorSource source) const noexcept {
        return statuses_[slot(source)].value_or(SourceStatus::unused());
    }
    /// The stored status, nullopt when the table has no entry.
    std::optional<SourceStatus> stored(SensorSource source) const noexcept { return statuses_[slot(source)]; }
    void set(SensorSource source, SourceStatus status) noexcept { statuses_[slot(source)] = status; }
    void remove(SensorSource source) noexcept { statuses_[slot(source)].reset(); }

    /// Equal as key-value tables (an entry `unused` differs from no entry).
    friend bool operator==(const SensorsAvailability&, const SensorsAvailability&) = default;

private:
    static std::size_t slot(SensorSource source) noexcept { return static_cast<std::size_t>(source); }
    std::array<std::optional<SourceStatus>, allSensorSources.size()> statuses_{};
};

}  // namespace varnel
