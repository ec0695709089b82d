/*
 * Decides which module a key press switches the combined dropdown to. It checks the modifiers
 * first, then Tab, then a digit taken from the key's number-row position or its typed text.
 * numberRowDigit maps X11 keycodes onto those positions.
 */
#include "UI/Dropdown/PopoverKeySwitch.h"

#include <algorithm>
#include <cctype>

namespace varnel {

namespace {

/// A decimal integer: an optional leading sign, then digits only. None for anything else or for a
/// value too long to matter.
std::optional<long> decimalInteger(const std::string& text) {
    std::size_t index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) negative = text[index++] == '-';
    // An empty or sign-only text gives none. The cap of nine digits keeps the value below
    // 999,999,999, within the range of any long.
    if (index == text.size() || text.size() - index > 9) return std::nullopt;
    long value = 0;
    for (; index < text.size(); ++index) {
        if (!std::isdigit(static_cast<unsigned char>(text[index]))) return std::nullopt;
        value = value * 10 + (text[index] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<int> numberRowDigit(unsigned keycode) {
    // The keycodes 10 to 16 map to the digits 1 to 7: for example, 12 gives 3.
    if (keycode >= 10 && keycode <= 16) return static_cast<int>(keycode - 9);
    return std::nullopt;
}

std::optional<ModuleKind> popoverKeyTarget(const std::vector<ModuleKind>& switcher, ModuleKind open,
                                           const PopoverKey& key) {
    const auto found = std::find(switcher.begin(), switcher.end(), open);
    // When the open module is not in the switcher, no key switches anything.
    if (found == switcher.end()) return std::nullopt;
    const std::size_t count = switcher.size();
    const auto index = static_cast<std::size_t>(found - switcher.begin());
    // Control is required, and Alt or Meta rejects the key, so only Control, with or without
    // Shift, goes further.
    if (key.alt || key.meta || !key.control) return std::nullopt;
    if (key.isTab) {
        // Control+Tab forward, Control+Shift+Tab back; the Tab key types no digit.
        return key.shift ? switcher[(index + count - 1) % count] : switcher[(index + 1) % count];
    }
    // Shift with a digit key is rejected, so Control+Shift+1 switches nothing.
    if (key.shift) return std::nullopt;
    std::optional<long> digit;
    // The key's position wins over its text, so a French number row's "&" key still gives 1. The
    // keypad has no row digit and is read from its text "3".
    if (key.rowDigit)
        digit = *key.rowDigit;
    else
        digit = decimalInteger(key.text);
    // The digit must be from 1 to 7 and within the list: with 4 modules, Control+5 gives none.
    if (!digit || *digit < 1 || *digit > 7 || static_cast<std::size_t>(*digit) > count) return std::nullopt;
    return switcher[static_cast<std::size_t>(*digit - 1)];
}

}  // namespace varnel
