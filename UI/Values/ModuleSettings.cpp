/*
 * Builds the fresh-install settings for each module kind, and converts settings to and from their
 * stored JSON form. Decoding needs a valid kind first, because the kind chooses the defaults that
 * every other key falls back to. Each remaining key overrides its default only when it decodes, so
 * a partial or damaged object still gives usable settings. The hash covers every field, with the
 * card names folded in one at a time.
 */
#include "UI/Values/ModuleSettings.h"

#include <nlohmann/json.hpp>
#include "Foundation/JSONReading.h"

#include <utility>
#include "Foundation/Hash.h"

namespace varnel {

ModuleSettings ModuleSettings::defaults(ModuleKind kind) {
    struct KindDefaults {
        bool isEnabled;
        MenuBarGraph graph;
        MenuBarText text;
        bool showsProcesses;
    };
    // The rows are indexed by index(kind), so they must follow ModuleKind declaration order. For
    // example, battery gives enabled, meter graph, percent text and no process list.
    constexpr std::array<KindDefaults, moduleKindCount> table{{
        {true, MenuBarGraph::none, MenuBarText::labeled, false},   // cpu
        {true, MenuBarGraph::none, MenuBarText::labeled, false},   // memory
        {true, MenuBarGraph::none, MenuBarText::rates, true},      // network
        {false, MenuBarGraph::none, MenuBarText::labeled, false},  // disks
        {true, MenuBarGraph::meter, MenuBarText::percent, false},  // battery
        {false, MenuBarGraph::none, MenuBarText::none, false},     // sensors
        {false, MenuBarGraph::none, MenuBarText::none, false},     // weather
    }};
    const KindDefaults& row = table[index(kind)];
    // Apart from the four table columns, all kinds share the same values: five process rows,
    // background history on, and an empty card order, which means the built-in order.
    return ModuleSettings{
        .kind = kind,
        .isEnabled = row.isEnabled,
        .menuBar =
            MenuBarConfiguration{
                .showsIcon = false,
                .graph = row.graph,
                .text = row.text,
                .colored = false,
                .labeled = LabeledSources::both,
                .coreLevel = std::nullopt,
                .coresGrouped = false,
                .rateScale = RateScale::automatic,
                .rateDecimals = std::nullopt,
                .showsStatus = false,
                .memoryValue = MemoryBarValue::pressure,
                .diskVolume = std::nullopt,
            },
        .processCount = 5,
        .showsProcesses = row.showsProcesses,
        .showsPerformance = false,
        .isApart = false,
        .keepsBackgroundHistory = true,
        .cardOrder = {},
    };
}

nlohmann::ordered_json toJSON(const ModuleSettings& settings) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["kind"] = toString(settings.kind);
    object["isEnabled"] = settings.isEnabled;
    // The menuBar key holds the configuration's own nested object, not flattened keys.
    object["menuBar"] = toJSON(settings.menuBar);
    object["processCount"] = settings.processCount;
    object["showsProcesses"] = settings.showsProcesses;
    object["showsPerformance"] = settings.showsPerformance;
    object["isApart"] = settings.isApart;
    object["keepsBackgroundHistory"] = settings.keepsBackgroundHistory;
    // The vector is written as a JSON array of strings in stored order.
    object["cardOrder"] = settings.cardOrder;
    return object;
}

std::expected<ModuleSettings, DecodingError> moduleSettingsFromJSON(const nlohmann::ordered_json& value) {
    using Json = nlohmann::ordered_json;
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});
    // Kind is checked in three steps so that each failure reports its own problem. A missing key
    // gives missingValue, "kind": 3 gives wrongType, and "kind": "gpu" gives unknownCase.
    const Json* kindValue = jsonMember(value, "kind");
    if (kindValue == nullptr) return std::unexpected(DecodingError{DecodingProblem::missingValue, "kind"});
    if (!kindValue->is_string()) return std::unexpected(DecodingError{DecodingProblem::wrongType, "kind"});
    const auto kind = jsonCase(*kindValue, allModuleKinds);
    if (!kind) return std::unexpected(DecodingError{DecodingProblem::unknownCase, "kind"});

    ModuleSettings settings = ModuleSettings::defaults(*kind);
    // A missing key or a member jsonBoolean cannot read leaves the given fallback.
    const auto boolean = [&](std::string_view key, bool fallback) {
        const Json* member = jsonMember(value, key);
        return member != nullptr ? jsonBoolean(*member).value_or(fallback) : fallback;
    };
    // The fallback is the kind's default, so a disks object without isEnabled stays disabled while
    // cpu stays enabled.
    settings.isEnabled = boolean("isEnabled", settings.isEnabled);
    if (const Json* member = jsonMember(value, "menuBar")) {
        // A configuration whose own decoding fails, for example a string showsIcon, is dropped
        // whole. The kind's default picture is kept rather than a partly read one.
        if (auto menuBar = menuBarConfigurationFromJSON(*member)) settings.menuBar = std::move(*menuBar);
    }
    if (const Json* member = jsonMember(value, "processCount"))
        settings.processCount = jsonInteger(*member).value_or(settings.processCount);
    settings.showsProcesses = boolean("showsProcesses", settings.showsProcesses);
    // These three fall back to constants equal to what defaults sets for every kind, so a missing
    // key gives the same result as the default.
    settings.showsPerformance = boolean("showsPerformance", false);
    settings.isApart = boolean("isApart", false);
    settings.keepsBackgroundHistory = boolean("keepsBackgroundHistory", true);
    if (const Json* member = jsonMember(value, "cardOrder")) {
        // The default empty order is replaced only when jsonStringArray reads the member.
        if (auto cardOrder = jsonStringArray(*member)) settings.cardOrder = std::move(*cardOrder);
    }
    return settings;
}

}  // namespace varnel

std::size_t std::hash<varnel::ModuleSettings>::operator()(const varnel::ModuleSettings& s) const noexcept {
    // The scalar fields are hashed first, then each card name in stored order, so the same cards
    // in another order usually hash differently, in line with equality.
    std::size_t seed = varnel::hashValues(s.kind, s.isEnabled, s.menuBar, s.processCount, s.showsProcesses,
                                          s.showsPerformance, s.isApart, s.keepsBackgroundHistory);
    for (const std::string& card : s.cardOrder)
        varnel::hashCombine(seed, card);
    return seed;
}
