#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Fans/FanCurve.h"

namespace varnel {

/// The user's own curves: one common curve, and curves of single fans keyed by the fan's index as
/// the hardware reports it. Equal when the common curves and the separate entries are equal.
struct FanCustomCurves {
    FanCurve common = FanCurve::balanced();
    std::map<int, FanCurve> separate;

    /// The fan's own curve when it has one, else the common curve.
    const FanCurve& curve(int fan) const;

    /// Compact JSON: {"common":{"points":[{"celsius":…,"fraction":…},…]},"separate":{"1":{…}}},
    /// the separate keys written as decimal integers. Nullopt when a number is not finite (JSON
    /// has no form for it).
    std::optional<std::string> toJSON() const;

    /// Reads the stored form member by member: other members are ignored; a missing member, a
    /// member of the wrong JSON type, a "separate" member whose name is not a decimal integer (or
    /// that names an index another member names too) or text that is no JSON fails the whole
    /// value. Nothing is validated: a curve the rules refuse loads unchanged.
    static std::optional<FanCustomCurves> fromJSON(std::string_view text);

    friend bool operator==(const FanCustomCurves&, const FanCustomCurves&) = default;
};

}  // namespace varnel
