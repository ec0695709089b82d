#pragma once

#include <functional>

#include "UI/Values/ModuleKind.h"
#include "UI/Values/ModuleSettings.h"

namespace varnel {

class PreferencesViewModel;

/// A two-way binding of a settings page to one module's settings. `get` reads the stored entry of
/// the kind, or the kind's defaults when the list has none (observably); `set` hands the whole
/// value to `PreferencesViewModel::replaceSettings`, which replaces the entry of that kind and drops
/// the value when there is none. Controls edit one field through `edit`, so every change writes
/// back the whole entry with that one field changed. Main thread only.
struct ModuleSettingsBinding {
    std::function<ModuleSettings()> get;
    std::function<void(const ModuleSettings&)> set;

    /// Reads the settings, applies `change` to the copy, and writes the copy back.
    void edit(const std::function<void(ModuleSettings&)>& change) const;
};

/// The binding of `kind`'s settings in `preferences`, which must outlive it.
ModuleSettingsBinding moduleSettingsBinding(PreferencesViewModel& preferences, ModuleKind kind);

}  // namespace varnel
