#pragma once

#include <functional>
#include <memory>

#include "UI/Values/ModuleKind.h"

namespace varnel {

class PreferencesViewModel;

/// A two-way binding to a stored switch (a module setting): the dropdown's show and hide buttons
/// write through it, and the widgets read it at each redraw, so no widget keeps the state.
struct SettingBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;

    /// A binding that holds its own value, for previews and tests.
    static SettingBinding constant(bool value);
    /// The binding over `showsProcesses` of `kind`'s settings: `get` reads the flag from the
    /// preferences at each call, `set` writes it back to the module's entry (dropped when the list
    /// has no entry for the module). Main thread.
    static SettingBinding processList(PreferencesViewModel& preferences, ModuleKind kind);
    /// The same over `showsPerformance`.
    static SettingBinding performance(PreferencesViewModel& preferences, ModuleKind kind);
};

inline SettingBinding SettingBinding::constant(bool value) {
    auto stored = std::make_shared<bool>(value);
    return {[stored] { return *stored; }, [stored](bool next) { *stored = next; }};
}

}  // namespace varnel
