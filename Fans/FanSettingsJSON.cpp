// The stored JSON forms of the user's curves and of the GPU trigger.

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

#include "Fans/FanCustomCurves.h"
#include "Fans/FanGPUTrigger.h"

namespace varnel {

namespace {

using Json = nlohmann::json;

// The parsed document, or nullopt for text that is no JSON.
std::optional<Json> parsed(std::string_view text) {
    // A null callback and allow_exceptions false make the parser return a discarded value instead
    // of throwing on malformed text.
    Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

// The member `key` of an object, or nullptr when `object` is none or lacks it.
const Json* member(const Json& object, std::string_view key) {
    // Without this check, find on an array or scalar would not serve as a lookup by name, so any
    // non-object is treated as lacking the member.
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<double> number(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    // is_number accepts JSON integers as well as floats, so a stored 50 reads as 50.0 and a "50"
    // string fails.
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// Every element must be an object with both numbers, and one bad point fails the whole curve. An
// empty array gives a curve without points, which is not judged here.
std::optional<FanCurve> decodeCurve(const Json& object) {
    const Json* points = member(object, "points");
    if (points == nullptr || !points->is_array()) return std::nullopt;
    FanCurve curve;
    curve.points.reserve(points->size());
    for (const Json& point : *points) {
        const auto celsius = number(point, "celsius");
        const auto fraction = number(point, "fraction");
        if (!celsius || !fraction) return std::nullopt;
        curve.points.push_back({*celsius, *fraction});
    }
    return curve;
}

// The fan index a "separate" member names: a decimal integer, the whole text, within int.
std::optional<int> fanIndex(std::string_view name) {
    int index = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
    // from_chars accepts a leading '-', so "-1" is read, but it rejects "+1", blanks and
    // surrounding text (the end check) and values beyond int (result_out_of_range). "01" also
    // reads as 1, which later collides with "1".
    if (error != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
    return index;
}

std::optional<Json> encodeCurve(const FanCurve& curve) {
    Json points = Json::array();
    for (const FanCurve::Point& point : curve.points) {
        // nlohmann writes NaN and infinity as null, which decodeCurve would then refuse, so a
        // non-finite value makes the whole encoding fail.
        if (!std::isfinite(point.celsius) || !std::isfinite(point.fraction)) return std::nullopt;
        points.push_back(Json::object({{"celsius", point.celsius}, {"fraction", point.fraction}}));
    }
    return Json::object({{"points", std::move(points)}});
}

}  // namespace

const FanCurve& FanCustomCurves::curve(int fan) const {
    const auto found = separate.find(fan);
    return found == separate.end() ? common : found->second;
}

// One non-finite number anywhere, in the common curve or in any separate curve, makes the whole
// encoding nullopt.
std::optional<std::string> FanCustomCurves::toJSON() const {
    auto encodedCommon = encodeCurve(common);
    if (!encodedCommon) return std::nullopt;
    Json encodedSeparate = Json::object();
    for (const auto& [fan, fanCurve] : separate) {
        auto encoded = encodeCurve(fanCurve);
        if (!encoded) return std::nullopt;
        // The default nlohmann object keeps its keys in string order, so fan 10 is written before
        // fan 2. fanIndex reads each key back, "-1" included.
        encodedSeparate[std::to_string(fan)] = std::move(*encoded);
    }
    // dump() with no indent writes compact text with no spaces.
    return Json::object({{"common", std::move(*encodedCommon)}, {"separate", std::move(encodedSeparate)}})
        .dump();
}

std::optional<FanCustomCurves> FanCustomCurves::fromJSON(std::string_view text) {
    const auto document = parsed(text);
    if (!document) return std::nullopt;
    const Json* common = member(*document, "common");
    const Json* separate = member(*document, "separate");
    // `common` is only checked for presence here; a non-object common fails inside decodeCurve,
    // because member() finds no "points" in it.
    if (common == nullptr || separate == nullptr || !separate->is_object()) return std::nullopt;
    FanCustomCurves curves;
    auto commonCurve = decodeCurve(*common);
    if (!commonCurve) return std::nullopt;
    curves.common = std::move(*commonCurve);
    // On failure the partly filled curves are discarded along with everything else.
    for (const auto& [name, value] : separate->items()) {
        const auto fan = fanIndex(name);
        if (!fan) return std::nullopt;
        auto fanCurve = decodeCurve(value);
        // "1" and "01" name one fan: which of the two was meant cannot be told.
        if (!fanCurve || !curves.separate.emplace(*fan, std::move(*fanCurve)).second) return std::nullopt;
    }
    return curves;
}

std::optional<std::string> FanGPUTrigger::toJSON() const {
    // A NaN or infinite threshold would be written as null and then fail to decode, so it is
    // refused here.
    if (!std::isfinite(threshold)) return std::nullopt;
    return Json::object({{"isOn", isOn}, {"threshold", threshold}}).dump();
}

std::optional<FanGPUTrigger> FanGPUTrigger::fromJSON(std::string_view text) {
    const auto document = parsed(text);
    if (!document) return std::nullopt;
    const Json* isOn = member(*document, "isOn");
    const auto threshold = number(*document, "threshold");
    // is_boolean is strict: an isOn of 1 or "true" fails the whole trigger.
    if (isOn == nullptr || !isOn->is_boolean() || !threshold) return std::nullopt;
    return FanGPUTrigger{isOn->get<bool>(), *threshold};
}

}  // namespace varnel
