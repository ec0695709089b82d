#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include "UI/Fans/FanCurveEditing.h"

namespace varnel {

/// Where the fan curve chart puts things: a plot area 64 points in from the left (room for the
/// speed labels), 20 from the right, 8 from the top and 18 from the bottom (the temperature
/// labels), spanning 30…100 °C across and the fan's whole speed range up. Pure values.
struct FanCurveChartGeometry {
    static constexpr double chartHeight = 190;
    static constexpr double plotLeft = 64;
    static constexpr double plotTop = 8;

    explicit FanCurveChartGeometry(double outerWidth, double outerHeight = chartHeight) noexcept;

    double minX = plotLeft;
    double minY = plotTop;
    double width = 1;   ///< of the plot, at least 1
    double height = 1;  ///< of the plot, at least 1
    double maxX() const noexcept { return minX + width; }
    double maxY() const noexcept { return minY + height; }

    double x(double celsius) const noexcept;
    /// The fraction is held within 0…1.
    double y(double fraction) const noexcept;
    /// The temperature and fraction a pointer stands for, not bounded.
    double celsius(double px) const noexcept;
    double fraction(double py) const noexcept;
};

/// The change of a fraction for one arrow press or adjustment: one 50 rpm step of a usable range,
/// else 0.01.
double fanCurveSpeedStep(std::optional<FanCurveEditing::RPMRange> range) noexcept;

/// Where the chart shows the fan now: a dashed line at `x`, and on it a diamond while the fan's
/// speed and a usable range are known, outlined on the floor while the fan stands still (under
/// 50 rpm), else filled at its speed held within the plot.
struct FanCurveNowMarker {
    struct Diamond {
        double centreY = 0;
        bool filled = false;
        friend bool operator==(const Diamond&, const Diamond&) = default;
    };
    double x = 0;
    std::optional<Diamond> diamond;
    friend bool operator==(const FanCurveNowMarker&, const FanCurveNowMarker&) = default;
};
/// None unless `nowCelsius` is known and within 30…100 °C.
std::optional<FanCurveNowMarker> fanCurveNowMarker(const FanCurveChartGeometry& geometry,
                                                   std::optional<double> nowCelsius,
                                                   std::optional<double> nowRPM,
                                                   std::optional<FanCurveEditing::RPMRange> range) noexcept;

/// The chart's spoken label: empty without points, else "Speed curve, 4 points, from … to …",
/// followed by ". Now …" while the temperature and the fan's speed are known.
std::string fanCurveChartLabel(const FanCurveEditing::Curve& points,
                               std::optional<FanCurveEditing::RPMRange> range,
                               std::optional<double> nowCelsius, std::optional<double> nowRPM,
                               TemperatureUnit unit);
/// "Point 2 of 4".
std::string fanCurvePointLabel(std::size_t index, std::size_t count);

/// What a key or a spoken action does to a focused point. Every change goes through the editing
/// operations.
enum class FanCurveChartCommand {
    lessTemperature,  ///< left arrow, "Less temperature"
    moreTemperature,  ///< right arrow, "More temperature"
    faster,           ///< up arrow, increment
    slower,           ///< down arrow, decrement
    remove,           ///< delete, forward delete, "Remove point"
    addAfter,         ///< return: a point midway to the next one (to 100 °C after the last)
};

/// The spoken name of the actions a point offers by name: "More temperature", "Less temperature"
/// and "Remove point"; empty for the other commands, which are keys and the adjustment.
std::string fanCurveActionName(FanCurveChartCommand command);
/// The commands a point offers by name, in the order they are listed.
inline constexpr FanCurveChartCommand fanCurveNamedActions[] = {FanCurveChartCommand::moreTemperature,
                                                                FanCurveChartCommand::lessTemperature,
                                                                FanCurveChartCommand::remove};

struct FanCurveChartChange {
    /// The new curve; none when nothing changes.
    std::optional<FanCurveEditing::Curve> points;
    /// The point that becomes chosen and focused, or none when both are cleared; applies only with
    /// a new curve and only when `movesSelection`.
    std::optional<std::size_t> selection;
    bool movesSelection = false;
    friend bool operator==(const FanCurveChartChange&, const FanCurveChartChange&) = default;
};

/// The change `command` makes on point `index`; `large` (Shift) makes arrow steps 5 °C or five
/// speed steps. An index that names no point changes nothing.
FanCurveChartChange fanCurveChartCommand(const FanCurveEditing::Curve& points, std::size_t index,
                                         FanCurveChartCommand command, bool large,
                                         std::optional<FanCurveEditing::RPMRange> range);

/// A double-click at `px` adds a point on the line at the temperature it stands for (its height
/// does not matter); the new point becomes chosen and focused.
FanCurveChartChange fanCurveChartDoubleClick(const FanCurveEditing::Curve& points,
                                             const FanCurveChartGeometry& geometry, double px);

}  // namespace varnel
