#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "App/StatusItems/ScreenOrderWatcher.h"
#include "UI/MenuBar/BarOnScreen.h"

namespace varnel {

/// Carries the order in which the application's items really stand on screen to whoever shows it
/// (the settings window's arrangement editor), only while switched on. Main thread only.
class BarOnScreenReport {
public:
    std::function<std::optional<ScreenOrderWatcher::Bar>()> read = [] {
        return std::optional<ScreenOrderWatcher::Bar>();
    };
    std::function<void(const std::optional<BarOnScreen>&)> show = [](const auto&) {};
    bool isOn = false;

    /// The order of the placements that stand whole on the screen of the first usable one, each
    /// item once (its first placement); none when no placement is usable.
    static std::optional<BarOnScreen> make(
        const std::vector<StatusItemOrder::Placement<BarItemID>>& placements);
};

}  // namespace varnel
