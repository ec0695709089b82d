#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>
#include "UI/Values/ProcessUsage.h"

namespace varnel {

/// A held process list as the view models store it: shared and never changed once made, so a view
/// can keep the rows it was handed while the model moves on to a newer list. Null means that no
/// list is held (not read yet, or cleared).
using ProcessList = std::shared_ptr<const std::vector<ProcessUsage>>;

/// A list holding `rows`.
inline ProcessList makeProcessList(std::vector<ProcessUsage> rows) {
    return std::make_shared<const std::vector<ProcessUsage>>(std::move(rows));
}

/// The equality of a stored process list: both absent, or the same count and, row by row, the same
/// pid, name, bundle identifier, value, secondary value and group count. A figure that is not a
/// number equals nothing, so a list holding one always differs (even from itself).
struct SameProcessList {
    bool operator()(const ProcessList& stored, const ProcessList& incoming) const noexcept {
        if (stored == nullptr || incoming == nullptr) return stored == incoming;
        return *stored == *incoming;
    }
};

}  // namespace varnel
