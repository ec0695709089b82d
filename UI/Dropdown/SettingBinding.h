#pragma once

#include <functional>
#include <memory>

namespace varnel {

/// A two-way binding to a stored switch (a module setting): the dropdown's show and hide buttons
/// write through it, and the widgets read it at each redraw, so no widget keeps the state.
struct SettingBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;

    /// A binding that holds its own value, for previews and tests.
    static SettingBinding constant(bool value);
};

inline SettingBinding SettingBinding::constant(bool value) {
    auto stored = std::make_shared<bool>(value);
    return {[stored] { return *stored; }, [stored](bool next) { *stored = next; }};
}

}  // namespace varnel
