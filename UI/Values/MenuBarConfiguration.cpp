/*
 * Converts a status item configuration to and from its stored JSON form, and hashes it. Writing
 * puts every key in field order, skipping an optional that holds none. Reading first checks that
 * the value is an object and that the two strict booleans are valid, and each may fail. Every
 * other field then goes through a small reader that falls back instead of failing. The hash folds
 * in all twelve fields, the same ones the defaulted operator== compares, so equal configurations
 * hash equal.
 */
#include "UI/Values/MenuBarConfiguration.h"

#include <nlohmann/json.hpp>
#include "Foundation/JSONReading.h"

#include "Foundation/Hash.h"

namespace varnel {

nlohmann::ordered_json toJSON(const MenuBarConfiguration& configuration) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["showsIcon"] = configuration.showsIcon;
    object["graph"] = toString(configuration.graph);
    object["text"] = toString(configuration.text);
    object["colored"] = configuration.colored;
    object["labeled"] = toString(configuration.labeled);
    if (configuration.coreLevel) object["coreLevel"] = *configuration.coreLevel;
    object["coresGrouped"] = configuration.coresGrouped;
    object["rateScale"] = toString(configuration.rateScale);
    // The held value is written as it is, but the reader drops anything outside 0…maxRateDecimals,
    // so a value of 5 written here reads back as none.
    if (configuration.rateDecimals) object["rateDecimals"] = *configuration.rateDecimals;
    object["showsStatus"] = configuration.showsStatus;
    object["memoryValue"] = toString(configuration.memoryValue);
    if (configuration.diskVolume) object["diskVolume"] = *configuration.diskVolume;
    return object;
}

namespace {

using Json = nlohmann::ordered_json;

/// A boolean key that fails the whole decoding when it holds anything but a boolean or null.
std::expected<bool, DecodingError> strictBoolean(const Json& object, std::string_view key) {
    // A missing key reads as false. A member that jsonBoolean cannot read fails with wrongType and
    // carries the key, so the caller can tell which key broke.
    const Json* member = jsonMember(object, key);
    if (member == nullptr) return false;
    if (const auto value = jsonBoolean(*member)) return *value;
    return std::unexpected(DecodingError{DecodingProblem::wrongType, std::string(key)});
}

/// A boolean key that falls back to false.
bool tolerantBoolean(const Json& object, std::string_view key) {
    // Both a missing key and an unreadable member give false, so this reader never fails.
    const Json* member = jsonMember(object, key);
    return member != nullptr && jsonBoolean(*member).value_or(false);
}

template <class Enum, std::size_t N>
Enum tolerantCase(const Json& object, std::string_view key, const std::array<Enum, N>& cases, Enum fallback) {
    // A member that is present but matches none of the given cases gives the fallback too:
    // "graph": "pie" reads as MenuBarGraph::none.
    const Json* member = jsonMember(object, key);
    if (member == nullptr) return fallback;
    return jsonCase(*member, cases).value_or(fallback);
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key) {
    // A missing key and a member jsonInteger cannot read both give nullopt.
    const Json* member = jsonMember(object, key);
    return member != nullptr ? jsonInteger(*member) : std::nullopt;
}

}  // namespace

std::expected<MenuBarConfiguration, DecodingError> menuBarConfigurationFromJSON(const Json& value) {
    // A non-object fails with an empty key, since no single key is at fault.
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});
    // The two strict keys are read before anything else, and showsIcon comes first. When both are
    // bad, the error names showsIcon and the rest of the object is never read.
    const auto showsIcon = strictBoolean(value, "showsIcon");
    if (!showsIcon) return std::unexpected(showsIcon.error());
    const auto colored = strictBoolean(value, "colored");
    if (!colored) return std::unexpected(colored.error());

    std::optional<std::int64_t> rateDecimals = optionalInteger(value, "rateDecimals");
    // A decimals value of 2 is kept, while -1 or 4 is reset to none, the same as a missing key.
    if (rateDecimals && (*rateDecimals < 0 || *rateDecimals > MenuBarConfiguration::maxRateDecimals))
        rateDecimals.reset();
    std::optional<std::string> diskVolume;
    // A present member that jsonString cannot read leaves diskVolume as none, which means the boot
    // volume.
    if (const Json* member = jsonMember(value, "diskVolume")) diskVolume = jsonString(*member);

    // Every remaining field uses a reader that falls back, so decoding cannot fail past this
    // point. coreLevel is taken as read, without the range check that rateDecimals gets.
    return MenuBarConfiguration{
        .showsIcon = *showsIcon,
        .graph = tolerantCase(value, "graph", allMenuBarGraphs, MenuBarGraph::none),
        .text = tolerantCase(value, "text", allMenuBarTexts, MenuBarText::none),
        .colored = *colored,
        .labeled = tolerantCase(value, "labeled", allLabeledSources, LabeledSources::both),
        .coreLevel = optionalInteger(value, "coreLevel"),
        .coresGrouped = tolerantBoolean(value, "coresGrouped"),
        .rateScale = tolerantCase(value, "rateScale", allRateScales, RateScale::automatic),
        .rateDecimals = rateDecimals,
        .showsStatus = tolerantBoolean(value, "showsStatus"),
        .memoryValue = tolerantCase(value, "memoryValue", allMemoryBarValues, MemoryBarValue::pressure),
        .diskVolume = std::move(diskVolume),
    };
}

}  // namespace varnel

std::size_t std::hash<varnel::MenuBarConfiguration>::operator()(
    const varnel::MenuBarConfiguration& c) const noexcept {
    // Lists the same twelve fields that equality compares, so a field added to the struct must be
    // added here as well, or equal values could still hash alike while unequal ones collide more.
    return varnel::hashValues(c.showsIcon, c.graph, c.text, c.colored, c.labeled, c.coreLevel, c.coresGrouped,
                              c.rateScale, c.rateDecimals, c.showsStatus, c.memoryValue, c.diskVolume);
}
