#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The graph a status item picture draws; `none` draws no graph. Stored by raw value.
enum class MenuBarGraph : std::uint8_t { none, bars, line, area, ring, cores, mirror, meter, labeledBar };

/// Every graph style, in declaration order.
inline constexpr std::array<MenuBarGraph, 9> allMenuBarGraphs{
    MenuBarGraph::none,   MenuBarGraph::bars,  MenuBarGraph::line,
    MenuBarGraph::area,   MenuBarGraph::ring,  MenuBarGraph::cores,
    MenuBarGraph::mirror, MenuBarGraph::meter, MenuBarGraph::labeledBar,
};

/// The raw value of a graph style: its case name. Also its `id`.
constexpr std::string_view toString(MenuBarGraph graph) noexcept {
    constexpr std::array<std::string_view, allMenuBarGraphs.size()> names{
        "none", "bars", "line", "area", "ring", "cores", "mirror", "meter", "labeledBar",
    };
    return names[static_cast<std::size_t>(graph)];
}

/// The graph style whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<MenuBarGraph> menuBarGraphFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allMenuBarGraphs);
}

/// The localised name of the style in the settings' graph picker.
std::string title(MenuBarGraph graph);

}  // namespace varnel
