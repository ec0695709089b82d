/*
 * Maps between the fan curve chart's plot area and curve values (temperature across, speed
 * fraction up), and turns keys, spoken actions and double-clicks into curve changes. Every edit
 * goes through `FanCurveEditing`'s move, add and remove. An edit is reported as a
 * `FanCurveChartChange`, which carries the new curve and says whether the selection moves. The
 * geometry's forward and inverse maps share one span and plot size, so a pointer position
 * converted to a temperature lands back on the same x.
 */
#include "UI/Fans/FanCurveChartGeometry.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include "Foundation/TextCatalog.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

// If the limits are 30 and 100 °C, this is 70. Every x and temperature conversion divides or
// multiplies by it.
constexpr double span = FanCurveEditing::highestTemperature - FanCurveEditing::lowestTemperature;

/// `format` with each "%lld" or "%@" replaced by the next of `arguments`, in order.
std::string filled(std::string format, std::initializer_list<std::string> arguments) {
    // `from` moves past each inserted argument, so an argument that itself contains "%@" is never
    // filled again. Surplus arguments stop the loop; surplus placeholders stay in the text.
    std::size_t from = 0;
    for (const std::string& argument : arguments) {
        const std::size_t number = format.find("%lld", from);
        const std::size_t object = format.find("%@", from);
        const std::size_t at = std::min(number, object);
        if (at == std::string::npos) break;
        // Both placeholders start with "%" but differ in the next character, so they can never be
        // found at the same place. `at` therefore tells which one was found.
        format.replace(at, at == number ? 4 : 2, argument);
        from = at + argument.size();
    }
    return format;
}

// A zero-width or inverted range would make the speed step and the marker's placement divide by
// zero or flip.
bool usable(std::optional<FanCurveEditing::RPMRange> range) noexcept {
    return range && range->first < range->second;
}

// A refused removal gives an empty change. An accepted one has no selection but `movesSelection`
// set, which clears selection and focus.
FanCurveChartChange removing(const FanCurveEditing::Curve& points, std::size_t index) {
    std::optional<FanCurveEditing::Curve> rest = FanCurveEditing::remove(points, index);
    if (!rest) return {};
    return {std::move(rest), std::nullopt, true};
}

// The new point's index becomes the selection.
FanCurveChartChange adding(const FanCurveEditing::Curve& points, double celsius) {
    std::optional<FanCurveEditing::Added> added = FanCurveEditing::add(points, celsius);
    if (!added) return {};
    return {std::move(added->points), added->index, true};
}

}  // namespace

// 84 is the 64-point left and 20-point right margin, and 26 is the 8-point top and 18-point bottom
// margin. Example: the default 190 gives a plot 164 high with `maxY` 172. The floor of 1 keeps
// `celsius` and `fraction` from dividing by zero.
FanCurveChartGeometry::FanCurveChartGeometry(double outerWidth, double outerHeight) noexcept
    : width(std::max(1.0, outerWidth - 84)), height(std::max(1.0, outerHeight - 26)) {}

double FanCurveChartGeometry::x(double celsius) const noexcept {
    return minX + (celsius - FanCurveEditing::lowestTemperature) / span * width;
}

double FanCurveChartGeometry::y(double fraction) const noexcept {
    // Screen y grows downward, so fraction 0 is the floor (`maxY`) and 1 is `minY`.
    return maxY() - std::clamp(fraction, 0.0, 1.0) * height;
}

// Inverse of `x` without clamping: a pointer left of the plot gives a temperature below the
// lowest.
double FanCurveChartGeometry::celsius(double px) const noexcept {
    return (px - minX) / width * span + FanCurveEditing::lowestTemperature;
}

double FanCurveChartGeometry::fraction(double py) const noexcept { return (maxY() - py) / height; }

// Example: a 1000…6000 rpm range gives 50 / 5000 = 0.01 per press.
double fanCurveSpeedStep(std::optional<FanCurveEditing::RPMRange> range) noexcept {
    return usable(range) ? 50 / (range->second - range->first) : FanCurveEditing::fractionStep;
}

std::optional<FanCurveNowMarker> fanCurveNowMarker(const FanCurveChartGeometry& geometry,
                                                   std::optional<double> nowCelsius,
                                                   std::optional<double> nowRPM,
                                                   std::optional<FanCurveEditing::RPMRange> range) noexcept {
    // Written as a negated range test, so a NaN temperature also yields no marker.
    if (!nowCelsius || !(*nowCelsius >= FanCurveEditing::lowestTemperature &&
                         *nowCelsius <= FanCurveEditing::highestTemperature)) {
        return std::nullopt;
    }
    FanCurveNowMarker marker{geometry.x(*nowCelsius), std::nullopt};
    if (nowRPM && usable(range)) {
        if (*nowRPM < 50) {
            marker.diamond = FanCurveNowMarker::Diamond{geometry.maxY(), false};
        } else {
            // Example: 3500 rpm in a 1000…6000 range is 0.5, halfway up. Speeds above the range
            // are held at the top by `y`.
            const double place = (*nowRPM - range->first) / (range->second - range->first);
            marker.diamond = FanCurveNowMarker::Diamond{geometry.y(place), true};
        }
    }
    return marker;
}

std::string fanCurveChartLabel(const FanCurveEditing::Curve& points,
                               std::optional<FanCurveEditing::RPMRange> range,
                               std::optional<double> nowCelsius, std::optional<double> nowRPM,
                               TemperatureUnit unit) {
    if (points.empty()) return {};
    const auto text = [&](const FanCurveViewPoint& point) {
        return FanCurveEditing::pointText(point.celsius, point.fraction, range, unit);
    };
    // `trCount` chooses the singular or plural form from the point count. The two `%@` are the
    // first and last points' texts.
    std::string label =
        filled(trCount("Speed curve, %lld points, from %@ to %@", static_cast<std::int64_t>(points.size()),
                       "Speed curve, %lld point, from %@ to %@", "Speed curve, %lld points, from %@ to %@",
                       "Fan curve chart: spoken label"),
               {text(points.front()), text(points.back())});
    // The "Now" part needs both the temperature and the speed. Below 50 rpm it says the fan is
    // stopped instead of giving a speed.
    if (nowCelsius && nowRPM) {
        const std::string temperature = VNFormat::temperature(*nowCelsius, unit, false);
        label += ". ";
        if (*nowRPM < 50) {
            label += filled(tr("Now %@, stopped", "Now %@, stopped", "Fan curve chart: the fan stands still"),
                            {temperature});
        } else {
            label += filled(tr("Now %@, %@", "Now %@, %@", "Fan curve chart: temperature and fan speed now"),
                            {temperature, VNFormat::rpm(*nowRPM, false)});
        }
    }
    return label;
}

std::string fanCurvePointLabel(std::size_t index, std::size_t count) {
    // `index` is zero-based, so index 1 of 4 reads "Point 2 of 4".
    return filled(tr("Point %lld of %lld", "Point %lld of %lld", "Fan curve chart: a point's spoken label"),
                  {std::to_string(index + 1), std::to_string(count)});
}

std::string fanCurveActionName(FanCurveChartCommand command) {
    switch (command) {
        case FanCurveChartCommand::moreTemperature:
            return tr("More temperature", "More temperature", "Fan curve chart: a point's action, 1 °C up");
        case FanCurveChartCommand::lessTemperature:
            return tr("Less temperature", "Less temperature", "Fan curve chart: a point's action, 1 °C down");
        case FanCurveChartCommand::remove:
            return tr("Remove point", "Remove point", "Fan curve chart: a point's action, remove it");
        case FanCurveChartCommand::faster:
        case FanCurveChartCommand::slower:
        case FanCurveChartCommand::addAfter:
            break;
    }
    return {};
}

// An out-of-range index gives an empty change before `points[index]` is read. Shift (`large`)
// multiplies both steps by five.
FanCurveChartChange fanCurveChartCommand(const FanCurveEditing::Curve& points, std::size_t index,
                                         FanCurveChartCommand command, bool large,
                                         std::optional<FanCurveEditing::RPMRange> range) {
    if (index >= points.size()) return {};
    const FanCurveViewPoint& point = points[index];
    const double degrees = large ? 5 : 1;
    const double speed = fanCurveSpeedStep(range) * (large ? 5 : 1);
    const auto moved = [&](double celsius, double fraction) {
        FanCurveEditing::Curve result = FanCurveEditing::move(points, index, celsius, fraction);
        // A move that leaves the curve identical, for example at a limit, counts as no change.
        // Other moves keep the current selection.
        if (result == points) return FanCurveChartChange{};
        return FanCurveChartChange{std::move(result), std::nullopt, false};
    };
    switch (command) {
        case FanCurveChartCommand::lessTemperature:
            return moved(point.celsius - degrees, point.fraction);
        case FanCurveChartCommand::moreTemperature:
            return moved(point.celsius + degrees, point.fraction);
        case FanCurveChartCommand::faster:
            return moved(point.celsius, point.fraction + speed);
        case FanCurveChartCommand::slower:
            return moved(point.celsius, point.fraction - speed);
        case FanCurveChartCommand::remove:
            return removing(points, index);
        case FanCurveChartCommand::addAfter: {
            // Example: points at 40 and 60 °C, with index 0, add one at 50. After the last point
            // the midpoint is taken towards `highestTemperature`.
            const double next =
                index + 1 < points.size() ? points[index + 1].celsius : FanCurveEditing::highestTemperature;
            return adding(points, (point.celsius + next) / 2);
        }
    }
    return {};
}

FanCurveChartChange fanCurveChartDoubleClick(const FanCurveEditing::Curve& points,
                                             const FanCurveChartGeometry& geometry, double px) {
    // The unbounded temperature goes straight to `add`, which decides whether a point there is
    // accepted.
    return adding(points, geometry.celsius(px));
}

}  // namespace varnel
