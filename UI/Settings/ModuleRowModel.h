#pragma once

#include <string>

#include "UI/Settings/PickerRow.h"
#include "UI/Values/ModuleSettings.h"

namespace varnel {

/// A module's row in the Menu Bar page's order lists, as it looks for the module's settings now:
/// its title, the opacity of its item picture (1 while the module is on, 0.35 while it is off) and
/// its switch "Show %@" (label hidden). The switch of sensors and weather is disabled while they are
/// off, since they are turned on from their own pages, and only then has the help "Turn on in
/// Settings → %@"; otherwise it has no help.
struct ModuleRowModel {
    std::string title;
    double pictureOpacity = 1;
    SwitchRow toggle;

    static constexpr double offOpacity = 0.35;

    static ModuleRowModel make(const ModuleSettings& settings);

    friend bool operator==(const ModuleRowModel&, const ModuleRowModel&) = default;
};

}  // namespace varnel
