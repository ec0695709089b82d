#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>
#include "Foundation/DecodingError.h"
#include "UI/Values/MenuBarConfiguration.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// The user's stored choices for one module: whether it is shown, how its status item looks, what
/// its dropdown shows, its place in the combined arrangement, background history and card order.
/// Built memberwise with all nine fields in order.
struct ModuleSettings {
    ModuleKind kind;
    bool isEnabled;                      // shown in the menu bar, alone or in the combined item
    MenuBarConfiguration menuBar;        // the status item picture
    std::int64_t processCount;           // rows of the process list; not range-checked
    bool showsProcesses;                 // the dropdown shows the process list
    bool showsPerformance;               // the dropdown shows the performance figures
    bool isApart;                        // keeps an item of its own in the combined arrangement
    bool keepsBackgroundHistory;         // collects history while nothing shows the module
    std::vector<std::string> cardOrder;  // dropdown card names in the user's order; empty: built-in order

    /// The identity of the settings: the module kind.
    ModuleKind id() const noexcept { return kind; }

    /// The settings of a fresh installation for `kind`, also used wherever a kind has no entry.
    static ModuleSettings defaults(ModuleKind kind);

    friend bool operator==(const ModuleSettings&, const ModuleSettings&) = default;
};

/// The stored form: one JSON object holding all nine keys in field order, defaults included;
/// "menuBar" is the configuration's own stored form. Write it out with jsonText
/// (Foundation/JSONText.h): a card name or volume id need not be valid UTF-8, and a plain dump()
/// throws on one that is not.
nlohmann::ordered_json toJSON(const ModuleSettings& settings);

/// Reads the stored form key by key; keys in any order, unknown keys ignored. Fails only when the
/// value is no object or its "kind" is missing, null, not a string or no module kind. Every other
/// key that is missing, null or undecodable falls back without a report: "isEnabled", "menuBar"
/// (also when the configuration's own decoding fails), "processCount" and "showsProcesses" to the
/// kind's defaults, "showsPerformance" and "isApart" to false, "keepsBackgroundHistory" to true,
/// "cardOrder" to empty (also when one element is not a string). An integral floating-point
/// "processCount" (8.0) reads as an integer.
std::expected<ModuleSettings, DecodingError> moduleSettingsFromJSON(const nlohmann::ordered_json& value);

}  // namespace varnel

template <>
struct std::hash<varnel::ModuleSettings> {
    std::size_t operator()(const varnel::ModuleSettings& settings) const noexcept;
};
