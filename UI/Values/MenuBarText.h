#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The text a status item picture draws; `none` draws no text. Stored by raw value.
enum class MenuBarText : std::uint8_t {
    none,
    percent,
    labeled,
    amount,
    rates,
    time,
    byState,
    percentAndTime,
    labeledRates
};

/// Every text style, in declaration order.
inline constexpr std::array<MenuBarText, 9> allMenuBarTexts{
    MenuBarText::none,    MenuBarText::percent,        MenuBarText::labeled,
    MenuBarText::amount,  MenuBarText::rates,          MenuBarText::time,
    MenuBarText::byState, MenuBarText::percentAndTime, MenuBarText::labeledRates,
};

/// The raw value of a text style: its case name. Also its `id`.
constexpr std::string_view toString(MenuBarText text) noexcept {
    constexpr std::array<std::string_view, allMenuBarTexts.size()> names{
        "none", "percent", "labeled", "amount", "rates", "time", "byState", "percentAndTime", "labeledRates",
    };
    return names[static_cast<std::size_t>(text)];
}

/// The text style whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<MenuBarText> menuBarTextFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allMenuBarTexts);
}

/// The localised name of the style in the settings' text picker.
std::string title(MenuBarText text);

}  // namespace varnel
