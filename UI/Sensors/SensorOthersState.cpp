/*
 * Compares two unnamed-sensor section states case by case, then by the payload that case carries.
 */
#include "UI/Sensors/SensorOthersState.h"

#include "UI/Values/ShownValueEquality.h"

namespace varnel {

bool operator==(const SensorOthersState& a, const SensorOthersState& b) noexcept {
    // A mismatch returns here, so the std::get calls on b below always find the same case as a.
    if (a.case_.index() != b.case_.index()) return false;
    if (const auto* searching = std::get_if<SensorOthersState::Searching>(&a.case_)) {
        return searching->progress == std::get<SensorOthersState::Searching>(b.case_).progress;
    }
    if (const auto* found = std::get_if<SensorOthersState::Found>(&a.case_)) {
        return sameShownTemperatures(found->rows, std::get<SensorOthersState::Found>(b.case_).rows);
    }
    return true;  // collapsed
}

}  // namespace varnel
