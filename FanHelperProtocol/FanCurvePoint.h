#pragma once

namespace varnel {

/// One point of a fan curve: a temperature in degrees Celsius and the fan speed wanted there, in
/// revolutions per minute. Equal member by member (NaN equals nothing).
struct FanCurvePoint {
    float celsius = 0;
    float rpm = 0;

    friend bool operator==(const FanCurvePoint&, const FanCurvePoint&) = default;
};

}  // namespace varnel
