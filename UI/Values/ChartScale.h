#pragma once

#include <variant>

namespace varnel {

/// The value axis of a chart: fixed (the second value is the top, used unchanged) or automatic
/// (the top comes from the data and never lies below the least top given). Equality compares the
/// case and every value numerically.
class ChartScale {
public:
    struct Fixed {
        double bottom = 0;
        double top = 1;
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };
    struct Automatic {
        double leastTop = 0;
        friend bool operator==(const Automatic&, const Automatic&) = default;
    };
    using Case = std::variant<Fixed, Automatic>;

    ChartScale(Fixed value) : case_(value) {}
    ChartScale(Automatic value) : case_(value) {}
    static ChartScale fixed(double bottom, double top) { return Fixed{bottom, top}; }
    static ChartScale automatic(double leastTop) { return Automatic{leastTop}; }

    const Case& value() const noexcept { return case_; }

    /// A round top for an axis whose data reaches `x`: with p the power of ten at or below x, the
    /// first of p × 1, 2, 3, 4, 5, 6, 8 that is not below x (less a margin of 1e-9 in units of p,
    /// so exact steps stay), else p × 10. 1 when x is not a finite number above 0.
    static double niceTop(double x) noexcept;

    friend bool operator==(const ChartScale&, const ChartScale&) = default;

private:
    Case case_;
};

}  // namespace varnel
