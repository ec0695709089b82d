/*
 * Encodes a fan mode as a dictionary keyed by "kind" (automatic, fixed with an rpm, or curve with
 * a list of points) and decodes one strictly. Decoding reads the kind, then requires exactly that
 * kind's keys, and then reads its fields. Curve points go through decodePoints and decodePoint,
 * which cap the list at FanCurveRules::pointCount.upperBound and require each point to hold
 * exactly celsius and rpm. This file checks the curve's values against no rule other than that
 * point count.
 */
#include "FanHelperProtocol/FanModeRequest.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "FanHelperProtocol/FanCurveRules.h"

namespace varnel {

namespace {

// The encoded kinds, in the order of the message's kind enumeration.
enum class ModeKind : std::size_t { automatic, fixed, curve };
// The table is indexed by ModeKind's value, and fromMessage casts stringCase's position back to
// ModeKind, so the two orders must agree.
constexpr std::array<std::string_view, 3> modeKindNames{"automatic", "fixed", "curve"};

MessageTree kindEntry(ModeKind kind) {
    return MessageTree::string(std::string(modeKindNames[static_cast<std::size_t>(kind)]));
}

MessageTree pointMessage(const FanCurvePoint& point) {
    return MessageTree()
        .appending("celsius", MessageTree::floatingPoint(point.celsius))
        .appending("rpm", MessageTree::floatingPoint(point.rpm));
}

std::expected<FanCurvePoint, MessageDecodingError> decodePoint(const MessageDictionaryReader& point) {
    // A point with extra or missing keys is refused before either value is read.
    if (auto keys = point.requireExactlyKeys({"celsius", "rpm"}); !keys) return std::unexpected(keys.error());
    auto celsius = point.float32("celsius");
    if (!celsius) return std::unexpected(std::move(celsius.error()));
    auto rpm = point.float32("rpm");
    if (!rpm) return std::unexpected(std::move(rpm.error()));
    return FanCurvePoint{*celsius, *rpm};
}

std::expected<std::vector<FanCurvePoint>, MessageDecodingError> decodePoints(
    const MessageArrayReader& array) {
    std::vector<FanCurvePoint> points;
    // The reservation is capped at the bound, so a long array never reserves more than the decoder
    // will accept.
    points.reserve(std::min(array.size(), FanCurveRules::pointCount.upperBound));
    for (std::size_t i = 0; i < array.size(); ++i) {
        // The check runs before element i is decoded, so once upperBound points are held, any
        // further element is refused without being read.
        if (points.size() == FanCurveRules::pointCount.upperBound)
            return std::unexpected(array.dataCorrupted("too many points"));
        auto element = array.dictionary(i);
        if (!element) return std::unexpected(std::move(element.error()));
        auto point = decodePoint(*element);
        if (!point) return std::unexpected(std::move(point.error()));
        points.push_back(*point);
    }
    return points;
}

}  // namespace

MessageTree FanModeRequest::toMessage() const {
    // Fixed and curve carry payloads; anything else falls through to the automatic encoding at the
    // end.
    if (const auto* fixed = std::get_if<Fixed>(&case_))
        return MessageTree()
            .appending("kind", kindEntry(ModeKind::fixed))
            .appending("rpm", MessageTree::floatingPoint(fixed->rpm));
    if (const auto* curve = std::get_if<Curve>(&case_)) {
        MessageTree::Array points;
        points.reserve(curve->points.size());
        for (const FanCurvePoint& point : curve->points)
            points.push_back(pointMessage(point));
        return MessageTree()
            .appending("kind", kindEntry(ModeKind::curve))
            .appending("points", MessageTree::array(std::move(points)));
    }
    return MessageTree().appending("kind", kindEntry(ModeKind::automatic));
}

std::expected<FanModeRequest, MessageDecodingError> FanModeRequest::fromMessage(
    const MessageDictionaryReader& dictionary) {
    // The kind is read first, so an unknown kind is reported before any key check.
    auto kind = dictionary.stringCase("kind", modeKindNames);
    if (!kind) return std::unexpected(std::move(kind.error()));
    switch (static_cast<ModeKind>(*kind)) {
        case ModeKind::automatic: {
            if (auto keys = dictionary.requireExactlyKeys({"kind"}); !keys)
                return std::unexpected(keys.error());
            return automatic();
        }
        case ModeKind::fixed: {
            if (auto keys = dictionary.requireExactlyKeys({"kind", "rpm"}); !keys)
                return std::unexpected(keys.error());
            auto rpm = dictionary.float32("rpm");
            if (!rpm) return std::unexpected(std::move(rpm.error()));
            return fixed(*rpm);
        }
        case ModeKind::curve: {
            if (auto keys = dictionary.requireExactlyKeys({"kind", "points"}); !keys)
                return std::unexpected(keys.error());
            auto array = dictionary.array("points");
            if (!array) return std::unexpected(std::move(array.error()));
            auto points = decodePoints(*array);
            if (!points) return std::unexpected(std::move(points.error()));
            // Points are passed on in message order; no ordering or range check is made here.
            return curve(std::move(*points));
        }
    }
    // This is reached only if the kind's position names none of the three cases handled above.
    return automatic();
}

}  // namespace varnel
