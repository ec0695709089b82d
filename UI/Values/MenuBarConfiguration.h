#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include "Foundation/DecodingError.h"
#include "Foundation/JSONText.h"
#include "UI/Values/LabeledSources.h"
#include "UI/Values/MemoryBarValue.h"
#include "UI/Values/MenuBarGraph.h"
#include "UI/Values/MenuBarText.h"
#include "UI/Values/RateScale.h"

namespace varnel {

/// How one module's status item picture looks. Each module's settings hold one under "menuBar".
/// Built memberwise with every field in order; the three optional fields may be left out (none).
struct MenuBarConfiguration {
    /// The largest number of rate decimals the settings offer; stored values outside 0…maxRateDecimals
    /// read as none.
    static constexpr std::int64_t maxRateDecimals = 3;

    bool showsIcon;          // the module's (or primary interface's) icon
    MenuBarGraph graph;      // `none` draws no graph
    MenuBarText text;        // `none` draws no text
    bool colored;            // module and figure colours, not the monochrome tones
    LabeledSources labeled;  // cpu: the figures of the labelled styles
    std::optional<std::int64_t> coreLevel = std::nullopt;     // cpu, cores graph: only this performance level
    bool coresGrouped;                                        // cpu, cores graph: one column per core type
    RateScale rateScale;                                      // network: fixed scale of the rate texts
    std::optional<std::int64_t> rateDecimals = std::nullopt;  // network: decimals of the rate texts
    bool showsStatus;                                         // network: connection status dot
    MemoryBarValue memoryValue;                               // memory: pressure or usage
    std::optional<std::string> diskVolume = std::nullopt;     // disks: volume id; none is the boot volume

    /// True when the configuration draws nothing: no icon, no graph and no text.
    bool isEmpty() const noexcept {
        return !showsIcon && graph == MenuBarGraph::none && text == MenuBarText::none;
    }

    friend bool operator==(const MenuBarConfiguration&, const MenuBarConfiguration&) = default;
};

/// The stored form: one JSON object with the keys in field order. The nine non-optional keys are
/// always written; "coreLevel", "rateDecimals" and "diskVolume" only when they hold a value (no key,
/// never a null, for none). Write it out with jsonText (Foundation/JSONText.h): a volume id need not
/// be valid UTF-8, and a plain dump() throws on one that is not.
nlohmann::ordered_json toJSON(const MenuBarConfiguration& configuration);

/// Reads the stored form key by key; keys in any order, unknown keys ignored. A key that is
/// missing, null, of the wrong JSON type or no raw value of its enumeration takes its fallback
/// (no icon, graph and text `none`, not coloured, labelled `both`, no core level, not grouped,
/// scale `automatic`, no decimals, no status dot, figure `pressure`, boot volume), with two
/// exceptions that fail: a present non-null "showsIcon" or "colored" that is not a boolean. A value
/// that is no object fails too. "rateDecimals" outside 0…3 reads as none: a larger value would
/// make every redraw build a template of that many digits, and beyond about 300 the rate texts
/// overflow to "nan". An integral floating-point number (1.0) reads as an integer.
std::expected<MenuBarConfiguration, DecodingError> menuBarConfigurationFromJSON(
    const nlohmann::ordered_json& value);

}  // namespace varnel

template <>
struct std::hash<varnel::MenuBarConfiguration> {
    std::size_t operator()(const varnel::MenuBarConfiguration& configuration) const noexcept;
};
