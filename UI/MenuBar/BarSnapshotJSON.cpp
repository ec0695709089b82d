/*
 * Reads a JSON document of named menu bar snapshots into `NamedBarSnapshot` values.
 * `readBarSnapshots` checks the top level, then reads each entry's name, kind, scale, update dot,
 * label and parts; `part` dispatches on "type" to small readers of tones, bytes, series and lines.
 * The readers throw `ReadError`, or let nlohmann json exceptions escape on wrong types or missing
 * required keys. Both are caught per part to prefix the part's index, then per snapshot to prefix
 * its name. The first failure becomes the error value.
 */
#include "UI/MenuBar/BarSnapshotJSON.h"

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

using nlohmann::json;

// Every failure is thrown as this inside the reader and turned into the error value at its edge.
struct ReadError {
    std::string message;
};

// Marked noreturn so readers such as `tone` can end on a call to it without a return.
[[noreturn]] void fail(std::string message) { throw ReadError{std::move(message)}; }

// A missing or null key gives primary; then the three fixed names, then palette names; any other
// string fails, and a non-string value throws a json type error.
BarTone tone(const json& object, const char* key) {
    if (!object.contains(key) || object[key].is_null()) return BarTone::primary();
    const std::string text = object[key].get<std::string>();
    if (text == "primary") return BarTone::primary();
    if (text == "secondary") return BarTone::secondary();
    if (text == "track") return BarTone::track();
    if (const auto palette = paletteColorFromString(text)) return BarTone::palette(*palette);
    fail("unknown tone \"" + text + "\"");
}

// A missing or null key gives an empty string, not an error.
std::string text(const json& object, const char* key) {
    return object.contains(key) && !object[key].is_null() ? object[key].get<std::string>() : std::string();
}

// The range is checked before narrowing, so 256 fails instead of wrapping to 0; a non-number
// throws a json exception.
std::uint8_t byte(const json& value) {
    const auto number = value.get<long long>();
    if (number < 0 || number > 255) fail("a byte value out of 0…255: " + value.dump());
    return static_cast<std::uint8_t>(number);
}

// A missing or null key gives none, so, for example, a ring without "percent" reads as an empty
// ring.
std::optional<std::uint8_t> optionalByte(const json& object, const char* key) {
    if (!object.contains(key) || object[key].is_null()) return std::nullopt;
    return byte(object[key]);
}

// A missing key gives an empty list; each present value must pass `byte`.
std::vector<std::uint8_t> bytes(const json& object, const char* key) {
    std::vector<std::uint8_t> out;
    if (object.contains(key))
        for (const auto& value : object.at(key))
            out.push_back(byte(value));
    return out;
}

// "slots" defaults to 60 when absent.
BarSeries series(const json& object) {
    return {bytes(object, "heights"), tone(object, "tone"), object.value("slots", 60)};
}

std::vector<BarSeries> seriesList(const json& object) {
    std::vector<BarSeries> out;
    for (const auto& entry : object.at("series"))
        out.push_back(series(entry));
    return out;
}

BarLine line(const json& object) {
    return {text(object, "label"), tone(object, "labelTone"), text(object, "value")};
}

// Each entry is wrapped in a one-key object so that `tone`'s rules also apply to list entries: a
// null entry reads as primary.
std::vector<BarTone> tones(const json& object) {
    std::vector<BarTone> out;
    for (const auto& entry : object.at("tones")) {
        const json wrapped{{"tone", entry}};
        out.push_back(tone(wrapped, "tone"));
    }
    return out;
}

// A missing "type" throws; required sub-objects are read with `at`, so their absence fails, while
// optional fields fall back to defaults.
BarPart part(const json& object) {
    const std::string type = object.at("type").get<std::string>();
    if (type == "symbol") return {BarPart::Symbol{text(object, "name"), tone(object, "tone")}};
    if (type == "columns") return {BarPart::Columns{seriesList(object)}};
    if (type == "line") return {BarPart::Line{series(object.at("series"))}};
    if (type == "area") return {BarPart::Area{seriesList(object)}};
    if (type == "mirror") return {BarPart::Mirror{series(object.at("up")), series(object.at("down"))}};
    if (type == "ring") return {BarPart::Ring{optionalByte(object, "percent"), tone(object, "tone")}};
    // Both kinds share the reading of heights and levels; levels are plain ints with no range
    // check.
    if (type == "cores" || type == "coreGroups") {
        auto heights = bytes(object, "heights");
        auto levels = object.at("levels").get<std::vector<int>>();
        if (type == "cores") return {BarPart::Cores{std::move(heights), std::move(levels), tones(object)}};
        return {BarPart::CoreGroups{std::move(heights), std::move(levels), tones(object)}};
    }
    if (type == "level") return {BarPart::Level{optionalByte(object, "fill"), tone(object, "tone")}};
    if (type == "composition") {
        std::vector<BarSegment> segments;
        for (const auto& entry : object.at("segments"))
            segments.push_back({byte(entry.at("width")), tone(entry, "tone")});
        return {BarPart::Composition{std::move(segments)}};
    }
    // A missing or null state means none, but an unknown state string fails instead of being
    // dropped.
    if (type == "battery") {
        std::optional<BatteryState> state;
        if (object.contains("state") && !object["state"].is_null()) {
            state = batteryStateFromString(object["state"].get<std::string>());
            if (!state) fail("unknown battery state " + object["state"].dump());
        }
        return {BarPart::Battery{optionalByte(object, "fill"), state, tone(object, "tone")}};
    }
    if (type == "text") return {BarPart::Text{text(object, "value"), text(object, "template")}};
    if (type == "stacked")
        return {
            BarPart::Stacked{line(object.at("top")), line(object.at("bottom")), text(object, "template")}};
    if (type == "single") return {BarPart::Single{line(object.at("line")), text(object, "template")}};
    if (type == "labeled") {
        std::vector<BarLabeled> items;
        for (const auto& entry : object.at("items"))
            items.push_back({text(entry, "label"), tone(entry, "labelTone"), text(entry, "value")});
        return {BarPart::Labeled{std::move(items), text(object, "template")}};
    }
    if (type == "labeledBars") {
        std::vector<BarLabeledLevel> items;
        for (const auto& entry : object.at("items"))
            items.push_back({text(entry, "label"), tone(entry, "labelTone"), optionalByte(entry, "fill"),
                             tone(entry, "fillTone")});
        return {BarPart::LabeledBars{std::move(items)}};
    }
    // "on" is three-valued: missing or null stays none, otherwise the boolean.
    if (type == "statusDot") {
        std::optional<bool> on;
        if (object.contains("on") && !object["on"].is_null()) on = object["on"].get<bool>();
        return {BarPart::StatusDot{on, tone(object, "tone")}};
    }
    fail("unknown part type \"" + type + "\"");
}

// A name must be non-empty, must not start with a dot, and may contain only ASCII letters, digits,
// '-', '_' and '.': "cpu-2.dark" passes, ".hidden" and "a/b" fail.
bool safeName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

}  // namespace

std::expected<std::vector<NamedBarSnapshot>, std::string> readBarSnapshots(std::string_view input) {
    std::vector<NamedBarSnapshot> out;
    // Parsing without exceptions turns malformed input into a discarded value, which is checked
    // next.
    const json document = json::parse(input, nullptr, false);
    if (document.is_discarded()) return std::unexpected("not JSON");
    if (!document.is_object() || !document.contains("snapshots") || !document["snapshots"].is_array())
        return std::unexpected("no \"snapshots\" list");
    for (const auto& entry : document["snapshots"]) {
        // The name is read before the try block so that every error message can quote it; a
        // non-object entry gives an empty name, which `safeName` rejects.
        const std::string name = entry.is_object() ? entry.value("name", std::string()) : std::string();
        try {
            if (!safeName(name)) fail("a missing or unsafe name");
            MenuBarSnapshot snapshot;
            // The kind defaults to "cpu" and the scale to 2, and the scale must be 1 to 8.
            const std::string kind = entry.value("kind", std::string("cpu"));
            const auto parsedKind = moduleKindFromString(kind);
            if (!parsedKind) fail("unknown kind \"" + kind + "\"");
            snapshot.kind = *parsedKind;
            snapshot.scale = entry.value("scale", 2);
            if (snapshot.scale < 1 || snapshot.scale > 8) fail("a scale outside 1…8");
            snapshot.showsUpdateDot = entry.value("updateDot", false);
            if (entry.contains("label") && !entry["label"].is_null())
                snapshot.label = entry["label"].get<std::string>();
            // The index feeds the message: an inner failure is rethrown as `ReadError` with a
            // "part N: " prefix, so a bad third part reads as: snapshot "x": part 2: unknown part
            // type "foo".
            std::size_t index = 0;
            for (const auto& partObject : entry.at("parts")) {
                try {
                    snapshot.parts.push_back(part(partObject));
                } catch (const ReadError& error) {
                    fail("part " + std::to_string(index) + ": " + error.message);
                } catch (const json::exception& error) {
                    fail("part " + std::to_string(index) + ": " + error.what());
                }
                ++index;
            }
            out.push_back({name, std::move(snapshot)});
        } catch (const ReadError& error) {
            // The first failing snapshot ends the read, and snapshots already read are discarded.
            return std::unexpected("snapshot \"" + name + "\": " + error.message);
        } catch (const json::exception& error) {
            return std::unexpected("snapshot \"" + name + "\": " + error.what());
        }
    }
    return out;
}

}  // namespace varnel
