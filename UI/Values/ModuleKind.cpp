/*
 * Holds the fixed per-kind tables behind the module helpers: the graph and text styles each status
 * item offers, and the localised module titles. The style lists are constexpr arrays, and
 * availableGraphs and availableTexts return spans over them. Those spans stay valid for the whole
 * program. Titles are translated once into a function-local static and reused after that.
 */
#include "UI/Values/ModuleKind.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

namespace {

using G = MenuBarGraph;
using T = MenuBarText;

// Each list is in picker order and starts with none, so every module can turn its graph or text
// off.
constexpr std::array cpuGraphs{G::none, G::labeledBar, G::bars, G::line, G::area, G::ring, G::cores};
constexpr std::array memoryGraphs{G::none, G::labeledBar, G::bars, G::area, G::ring, G::meter};
constexpr std::array networkGraphs{G::none, G::labeledBar, G::mirror, G::bars};
constexpr std::array disksGraphs{G::none, G::labeledBar, G::mirror, G::ring, G::meter};
constexpr std::array batteryGraphs{G::none, G::labeledBar, G::meter, G::ring};
constexpr std::array noGraphs{G::none};

constexpr std::array cpuTexts{T::none, T::percent, T::labeled};
constexpr std::array memoryTexts{T::none, T::percent, T::amount, T::labeled};
constexpr std::array networkTexts{T::none, T::rates, T::labeledRates};
constexpr std::array disksTexts{T::none, T::percent, T::amount, T::rates, T::labeled, T::labeledRates};
constexpr std::array batteryTexts{T::none, T::percent, T::time, T::labeled, T::byState, T::percentAndTime};
constexpr std::array noTexts{T::none};

// Holds spans over the static arrays above. The rows of offeredStyles are looked up by
// index(kind), so they must stay in ModuleKind declaration order.
struct OfferedStyles {
    std::span<const MenuBarGraph> graphs;
    std::span<const MenuBarText> texts;
};

/// Per kind, in declaration order.
constexpr std::array<OfferedStyles, moduleKindCount> offeredStyles{{
    {cpuGraphs, cpuTexts},
    {memoryGraphs, memoryTexts},
    {networkGraphs, networkTexts},
    {disksGraphs, disksTexts},
    {batteryGraphs, batteryTexts},
    {noGraphs, noTexts},  // sensors
    {noGraphs, noTexts},  // weather
}};

}  // namespace

std::string title(ModuleKind kind) {
    // A function-local static is initialised once, even when threads race on the first call. That
    // is why the titles are safe from any thread and never pick up a later change of language.
    static const std::array<std::string, moduleKindCount> titles = [] {
        constexpr std::array<std::string_view, moduleKindCount> english{
            "CPU & GPU", "Memory", "Network", "Disks", "Battery", "Sensors", "Weather",
        };
        std::array<std::string, moduleKindCount> localised;
        for (std::size_t i = 0; i < moduleKindCount; ++i)
            localised[i] = tr(english[i], english[i]);
        return localised;
    }();
    return titles[index(kind)];
}

std::span<const MenuBarGraph> availableGraphs(ModuleKind kind) noexcept {
    // Indexes by the kind's position, which runs from 0 for cpu to 6 for weather. Sensors and
    // weather get the one-element none lists.
    return offeredStyles[index(kind)].graphs;
}

std::span<const MenuBarText> availableTexts(ModuleKind kind) noexcept {
    return offeredStyles[index(kind)].texts;
}

}  // namespace varnel
