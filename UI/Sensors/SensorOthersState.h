#pragma once

#include <variant>
#include <vector>
#include "UI/Sensors/SensorOtherRow.h"

namespace varnel {

/// The section of unnamed temperature sensors: still searching (with the progress of the search),
/// found (with its rows), or collapsed (closed; nothing is searched). Default: collapsed.
class SensorOthersState {
public:
    struct Searching {
        double progress = 0;
    };
    struct Found {
        std::vector<SensorOtherRow> rows{};
    };
    struct Collapsed {};
    using Case = std::variant<Collapsed, Searching, Found>;

    SensorOthersState() = default;
    SensorOthersState(Searching value) : case_(value) {}
    SensorOthersState(Found value) : case_(std::move(value)) {}
    SensorOthersState(Collapsed value) : case_(value) {}

    static SensorOthersState searching(double progress) { return Searching{progress}; }
    static SensorOthersState found(std::vector<SensorOtherRow> rows) { return Found{std::move(rows)}; }
    static SensorOthersState collapsed() { return Collapsed{}; }

    const Case& value() const noexcept { return case_; }
    bool isCollapsed() const noexcept { return std::holds_alternative<Collapsed>(case_); }
    /// The progress while searching, else none.
    const Searching* searchingCase() const noexcept { return std::get_if<Searching>(&case_); }
    /// The rows when found, else none.
    const std::vector<SensorOtherRow>* foundRows() const noexcept {
        const Found* found = std::get_if<Found>(&case_);
        return found ? &found->rows : nullptr;
    }

    /// The same case; searching with exactly equal progress; found with lists shown the same
    /// (`sameShownTemperatures`); collapsed always equals collapsed.
    friend bool operator==(const SensorOthersState& a, const SensorOthersState& b) noexcept;

private:
    Case case_;
};

}  // namespace varnel
