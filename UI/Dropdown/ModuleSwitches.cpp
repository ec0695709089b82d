/*
 * Builds SettingSwitch getter and setter pairs over one bool field of a module's settings, chosen
 * by pointer to member. Both public factories share the single helper and differ only in the
 * field.
 */
#include "UI/Dropdown/ModuleSwitches.h"

#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

namespace {

SettingSwitch over(PreferencesViewModel& preferences, ModuleKind kind, bool ModuleSettings::*flag) {
    // Only a pointer to the preferences is captured, so they must outlive the switch. The getter
    // reads the current value on each call.
    PreferencesViewModel* model = &preferences;
    return {[model, kind, flag] { return model->settings(kind).*flag; },
            [model, kind, flag](bool on) {
                // The write goes through update and sets the same member that the getter reads.
                model->update(kind, [&](ModuleSettings& settings) { settings.*flag = on; });
            }};
}

}  // namespace

SettingSwitch SettingSwitch::processList(PreferencesViewModel& preferences, ModuleKind kind) {
    return over(preferences, kind, &ModuleSettings::showsProcesses);
}

SettingSwitch SettingSwitch::performance(PreferencesViewModel& preferences, ModuleKind kind) {
    return over(preferences, kind, &ModuleSettings::showsPerformance);
}

}  // namespace varnel
