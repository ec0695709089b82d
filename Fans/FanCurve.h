#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "FanHelperProtocol/FanCurvePoint.h"
#include "Foundation/RawText.h"

namespace varnel {

/// A fan curve independent of any fan: each point pairs a temperature with a share of the fan's
/// speed range, 0 its minimum speed and 1 its maximum. Points stay in the order given; nothing is
/// sorted, limited or checked here (the curve rules judge the converted points). Equal point by
/// point in order. A plain value; any thread.
struct FanCurve {
    struct Point {
        double celsius = 0;
        /// Share of the range: 0 the minimum rpm, 1 the maximum; clamped only when converted.
        double fraction = 0;

        friend bool operator==(const Point&, const Point&) = default;
    };

    FanCurve() = default;
    explicit FanCurve(std::vector<Point> points_) : points(std::move(points_)) {}

    std::vector<Point> points;

    /// The three factory curves.
    static const FanCurve& quiet();
    static const FanCurve& balanced();
    static const FanCurve& performance();

    /// The curve in absolute speeds for a fan of `minimum`…`maximum` rpm, one point per point:
    /// the fraction clamped to 0…1 (a NaN kept), placed on the range in binary64, rounded up to a
    /// multiple of 50 rpm, then held at `minimum` when not above it and at `maximum` when above
    /// it; both fields narrowed to binary32 last. The limits are not checked.
    std::vector<FanCurvePoint> rpmPoints(double minimum, double maximum) const;

    /// Whether the curve, converted for a fan with these limits, passes the curve rules; false
    /// without converting unless 0 < minimum < maximum.
    bool isValid(double minimum, double maximum) const;

    friend bool operator==(const FanCurve&, const FanCurve&) = default;
};

/// The curve a fan may follow: a factory curve or the user's own.
enum class FanCurvePreset : std::uint8_t { quiet, balanced, performance, custom };

inline constexpr std::array<FanCurvePreset, 4> allFanCurvePresets{
    FanCurvePreset::quiet, FanCurvePreset::balanced, FanCurvePreset::performance, FanCurvePreset::custom};

constexpr std::string_view toString(FanCurvePreset preset) noexcept {
    switch (preset) {
        case FanCurvePreset::quiet:
            return "quiet";
        case FanCurvePreset::balanced:
            return "balanced";
        case FanCurvePreset::performance:
            return "performance";
        case FanCurvePreset::custom:
            break;
    }
    return "custom";
}

/// The preset whose raw value is exactly `text` (case-sensitive), or nullopt.
constexpr std::optional<FanCurvePreset> fanCurvePresetFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allFanCurvePresets);
}

/// The factory curve of a named preset; nullopt for `custom`.
std::optional<FanCurve> factoryCurve(FanCurvePreset preset);

}  // namespace varnel
