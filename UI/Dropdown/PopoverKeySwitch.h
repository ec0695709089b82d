#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UI/Values/ModuleKind.h"

namespace varnel {

/// A key press as the dropdown's module switching reads it, from a Linux keyboard.
struct PopoverKey {
    /// Tab (Shift+Tab arrives as its own key; it counts as Tab with Shift).
    bool isTab = false;
    /// The digit of a number-row key by its position (X11 keycodes 10 to 16 are 1 to 7), whatever
    /// the layout types on it; none for other keys.
    std::optional<int> rowDigit;
    /// The text the key types without modifiers (the keypad's "3", or "&" on a French number row).
    std::string text;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
};

/// The number-row digit of an X11 keycode (10 → 1 … 16 → 7), or none.
std::optional<int> numberRowDigit(unsigned keycode);

/// The module a key switches an open combined dropdown to, or none. `switcher` is the combined
/// item's modules in order, `open` the module shown. Control+Tab goes to the next module and
/// Control+Shift+Tab to the previous one, both wrapping around; Control+1 … Control+7 pick the
/// module at that place (the digit by key position on the number row, else by the key's text as a
/// decimal integer). Every other combination, and a place past the list, gives none.
std::optional<ModuleKind> popoverKeyTarget(const std::vector<ModuleKind>& switcher, ModuleKind open,
                                           const PopoverKey& key);

}  // namespace varnel
