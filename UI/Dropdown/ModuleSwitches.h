#pragma once

#include <functional>
#include "UI/Values/ModuleKind.h"

namespace varnel {

class PreferencesViewModel;

/// A two-way switch over one flag of a module's stored settings: `get` reads the flag from the
/// preferences at each call, `set` writes it back to the module's entry (dropped when the list has
/// no entry for the module). Main thread.
struct SettingSwitch {
    std::function<bool()> get;
    std::function<void(bool)> set;

    /// The switch over `showsProcesses` of `kind`'s settings.
    static SettingSwitch processList(PreferencesViewModel& preferences, ModuleKind kind);
    /// The switch over `showsPerformance` of `kind`'s settings.
    static SettingSwitch performance(PreferencesViewModel& preferences, ModuleKind kind);
};

}  // namespace varnel
