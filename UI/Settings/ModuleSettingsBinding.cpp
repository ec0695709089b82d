/*
 * Edits one module's settings by reading, changing and writing back the whole entry, and builds
 * that binding over the preferences.
 */
#include "UI/Settings/ModuleSettingsBinding.h"

#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

void ModuleSettingsBinding::edit(const std::function<void(ModuleSettings&)>& change) const {
    ModuleSettings settings = get();
    change(settings);
    set(settings);
}

ModuleSettingsBinding moduleSettingsBinding(PreferencesViewModel& preferences, ModuleKind kind) {
    // Both lambdas capture `preferences` by reference, so it has to outlive the binding.
    return {[&preferences, kind] { return preferences.settings(kind); },
            [&preferences](const ModuleSettings& settings) { preferences.replaceSettings(settings); }};
}

}  // namespace varnel
