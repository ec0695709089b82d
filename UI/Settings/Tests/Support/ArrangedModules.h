#pragma once

// The stored module list of the Menu Bar page's tests, written in one line per case.

#include <algorithm>
#include <vector>
#include "UI/ViewModels/DashboardModel.h"

namespace varnel::testing {

/// Stores `order` first (each on, separate when listed in `apart`), then every other kind off, in
/// `mode`; the battery is known to be present.
inline void arrange(DashboardModel& model, const std::vector<ModuleKind>& order,
                    const std::vector<ModuleKind>& apart = {}, BarMode mode = BarMode::perModule) {
    model.battery.setIsPresent(true);
    const auto listed = [](const std::vector<ModuleKind>& kinds, ModuleKind kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    std::vector<ModuleSettings> list;
    for (ModuleKind kind : order) {
        ModuleSettings settings = model.preferences.settings(kind);
        settings.isEnabled = true;
        settings.isApart = listed(apart, kind);
        list.push_back(settings);
    }
    for (ModuleKind kind : allModuleKinds)
        if (!listed(order, kind)) {
            ModuleSettings settings = model.preferences.settings(kind);
            settings.isEnabled = false;
            list.push_back(settings);
        }
    model.preferences.setModules(list);
    model.preferences.setBarMode(mode);
}

/// The kinds of the visible modules, in order.
inline std::vector<ModuleKind> visibleKinds(const DashboardModel& model) {
    std::vector<ModuleKind> kinds;
    for (const ModuleSettings& settings : model.visibleModules())
        kinds.push_back(settings.kind);
    return kinds;
}

}  // namespace varnel::testing
