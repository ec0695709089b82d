/*
 * Builds get and set closures over one bool member of a module's settings, picked by a pointer to
 * member, so each switch shares one shape.
 */
#include "UI/Dropdown/SettingBinding.h"

#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

namespace {

SettingBinding over(PreferencesViewModel& preferences, ModuleKind kind, bool ModuleSettings::*flag) {
    // Both closures keep this raw pointer, so the preferences must outlive every binding made
    // here.
    PreferencesViewModel* model = &preferences;
    return {[model, kind, flag] { return model->settings(kind).*flag; },
            [model, kind, flag](bool on) {
                // The write goes through update rather than through the value that settings
                // returns.
                model->update(kind, [&](ModuleSettings& settings) { settings.*flag = on; });
            }};
}

}  // namespace

SettingBinding SettingBinding::processList(PreferencesViewModel& preferences, ModuleKind kind) {
    return over(preferences, kind, &ModuleSettings::showsProcesses);
}

SettingBinding SettingBinding::performance(PreferencesViewModel& preferences, ModuleKind kind) {
    return over(preferences, kind, &ModuleSettings::showsPerformance);
}

}  // namespace varnel
