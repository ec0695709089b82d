#pragma once

#include <expected>
#include <variant>
#include <vector>

#include "FanHelperProtocol/FanCurvePoint.h"
#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageReaders.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// What one fan is to do: hold a fixed speed (rpm), follow a temperature curve, or go back to the
/// system's own control. Equal by case and payload.
class FanModeRequest {
public:
    struct Fixed {
        float rpm = 0;
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };
    struct Curve {
        std::vector<FanCurvePoint> points;
        friend bool operator==(const Curve&, const Curve&) = default;
    };
    struct Automatic {
        friend bool operator==(const Automatic&, const Automatic&) = default;
    };
    using Case = std::variant<Fixed, Curve, Automatic>;

    FanModeRequest(Fixed value) : case_(value) {}
    FanModeRequest(Curve value) : case_(std::move(value)) {}
    FanModeRequest(Automatic value) : case_(value) {}
    static FanModeRequest fixed(float rpm) { return Fixed{rpm}; }
    static FanModeRequest curve(std::vector<FanCurvePoint> points) { return Curve{std::move(points)}; }
    static FanModeRequest automatic() { return Automatic{}; }

    const Case& value() const noexcept { return case_; }

    /// {kind "automatic"}, {kind "fixed", rpm F} or {kind "curve", points [{celsius F, rpm F} …]},
    /// the kind first, the points in curve order.
    MessageTree toMessage() const;

    /// Strict decoding: the kind ("automatic", "fixed", "curve", exactly) before the key check;
    /// then the keys exactly as written ("unexpected keys"); then rpm, or the points one by one,
    /// failing with "too many points" at the array before a seventh is read. Values are not
    /// judged here: an empty curve, or a NaN speed, decodes (the curve rules refuse them).
    static std::expected<FanModeRequest, MessageDecodingError> fromMessage(
        const MessageDictionaryReader& dictionary);

    friend bool operator==(const FanModeRequest&, const FanModeRequest&) = default;

private:
    Case case_;
};

}  // namespace varnel
