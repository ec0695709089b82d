/*
 * Derives what a sensor's history panel shows: the chart colour by row id, the extremes over the
 * selected range, the chart scale, the axis and read-out labels, the key that decides a rebuild,
 * and the summary texts. The extremes join a coarse series with the finer series that are newer
 * than it, so the range's latest minutes count before the coarse series has a sample for them. The
 * overloads that take a SensorsViewModel fetch the series, range, units and current value from it
 * and pass them to the plain rules. Chart values arrive in the shown unit, so temperature labels
 * and the scale turn Fahrenheit back into Celsius before formatting.
 */
#include "UI/Sensors/SensorHistoryPanelRules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsFormat.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

// Nothing is cached; each read converts the base figure again, and an absent figure stays absent.
std::optional<double> ShownTemperatureSeries::shown(std::optional<double> celsius) const {
    if (!celsius) return std::nullopt;
    return SensorsFormat::degrees(*celsius, unit_);
}

// Order matters: "frequency.gpu" starts with "frequency." but is excluded from iris, so it reaches
// the amber test.
PaletteColor sensorHistoryColor(std::string_view id) {
    if (id == "temperature.cpu" || id == "power.cpu" ||
        (id.starts_with("frequency.") && id != "frequency.gpu"))
        return PaletteColor::iris;
    if (id == "temperature.gpu" || id == "power.gpu" || id == "frequency.gpu") return PaletteColor::amber;
    if (id == "power.system") return PaletteColor::coral;
    if (id == "temperature.battery" || id == "power.battery") return PaletteColor::sprout;
    if (id == "power.memory") return PaletteColor::cobalt;
    if (id == "temperature.wifi") return PaletteColor::lagoon;
    return PaletteColor::slate;
}

namespace {

// Positive when `later` comes after `earlier`, in seconds as a double.
double seconds(Date later, Date earlier) { return std::chrono::duration<double>(later - earlier).count(); }

// Widens [minimum, maximum] by a finite figure.
void include(SensorHistoryExtremes& extremes, std::optional<double> figure) {
    if (!figure || !std::isfinite(*figure)) return;
    // When the extremes are empty, both bounds take the first figure, so a single figure gives
    // equal maximum and minimum.
    extremes.maximum = extremes.maximum ? std::max(*extremes.maximum, *figure) : *figure;
    extremes.minimum = extremes.minimum ? std::min(*extremes.minimum, *figure) : *figure;
}

}  // namespace

// Without a main series there is no cutoff, so each finer series that is consulted counts in full.
SensorHistoryExtremes sensorHistoryExtremes(HistoryRange range, double liveWindow, const ChartSeries* main,
                                            const ChartSeries* hour, const ChartSeries* live,
                                            std::optional<double> current) {
    SensorHistoryExtremes extremes;
    std::optional<Date> cutoff;
    if (main && !main->isEmpty()) {
        const Date last = main->time(main->count() - 1);
        // The range's span in seconds; only samples within it before main's newest sample count.
        const double span = window(range, liveWindow);
        std::optional<double> peak;
        std::optional<double> low;
        for (std::size_t i = 0; i < main->count(); ++i) {
            // For example, with a span of 3600, a sample 3700 s older than the newest is left out,
            // and one 3600 s older counts.
            if (seconds(last, main->time(i)) > span) continue;
            if (const auto high = main->maximum(i); high && std::isfinite(*high))
                peak = peak ? std::max(*peak, *high) : *high;
            if (const auto bottom = main->minimum(i); bottom && std::isfinite(*bottom))
                low = low ? std::min(*low, *bottom) : *bottom;
        }
        include(extremes, peak);
        include(extremes, low);
        // The cutoff marks where main's coverage ends: samples of the finer series older than
        // main's last sample plus 60 s (hour) or plus 900 s (day) are skipped.
        if (range == HistoryRange::hour) cutoff = last + std::chrono::seconds(60);
        if (range == HistoryRange::day) cutoff = last + std::chrono::seconds(900);
    }
    // Counts the peak and low of each sample at or after the cutoff; a sample exactly at the
    // cutoff counts.
    const auto consult = [&](const ChartSeries* series) {
        if (!series) return;
        for (std::size_t i = 0; i < series->count(); ++i) {
            if (cutoff && series->time(i) < *cutoff) continue;
            include(extremes, series->maximum(i));
            include(extremes, series->minimum(i));
        }
    };
    // The hour series is consulted with main's cutoff, and then the cutoff moves on for the live
    // series. For example, with main's last at t and the hour series' last at t + 1000 s, the live
    // cutoff becomes t + 1060 s rather than t + 900 s.
    if (range == HistoryRange::day) {
        consult(hour);
        if (hour && !hour->isEmpty()) {
            const Date after = hour->time(hour->count() - 1) + std::chrono::seconds(60);
            cutoff = cutoff ? std::max(*cutoff, after) : after;
        }
    }
    // For the live range, main is itself the live series, so it is not consulted a second time.
    if (range != HistoryRange::live) consult(live);
    // The current value counts last, so the extremes always take in the figure shown now, even
    // with no series at all.
    include(extremes, current);
    return extremes;
}

// Only the series the range needs are fetched: the hour series only for day, the live series for
// every range but live.
SensorHistoryExtremes sensorHistoryExtremes(const SensorsViewModel& model, std::string_view id) {
    const std::optional<SensorRowInfo> row = model.row(id);
    if (!row) return {};
    const HistoryRange range = model.historyPanelRange();
    const SharedSeries main = model.series(id, range);
    SharedSeries hour;
    SharedSeries live;
    if (range == HistoryRange::day) hour = model.series(id, HistoryRange::hour);
    if (range != HistoryRange::live) live = model.series(id, HistoryRange::live);
    return sensorHistoryExtremes(range, model.liveWindow(), main.get(), hour.get(), live.get(), row->value);
}

std::optional<double> highestInWindow(const ChartSeries& series, double windowSeconds) {
    if (series.isEmpty()) return std::nullopt;
    const Date last = series.time(series.count() - 1);
    std::optional<double> highest;
    for (std::size_t i = 0; i < series.count(); ++i) {
        if (seconds(last, series.time(i)) > windowSeconds) continue;
        // Both the value and the peak count, so samples without a peak still add their values.
        for (const std::optional<double> figure : {series.value(i), series.maximum(i)})
            if (figure && std::isfinite(*figure)) highest = highest ? std::max(*highest, *figure) : *figure;
    }
    return highest;
}

// Example in Celsius: a highest of 72 gives ceil(7.2) × 10 = 80; no highest, or one below 60,
// gives 60. The 1e-9 keeps an exact multiple of ten from rising a step through floating error.
ChartScale sensorHistoryScale(SensorUnit unit, TemperatureUnit temperatureUnit,
                              std::optional<double> highestShown) {
    switch (unit) {
        case SensorUnit::celsius: {
            double celsius = 60;
            if (highestShown && std::isfinite(*highestShown)) {
                const double highest = temperatureUnit == TemperatureUnit::fahrenheit
                                           ? (*highestShown - 32) * 5 / 9
                                           : *highestShown;
                celsius = std::max(highest, 60.0);
            }
            const double shown = SensorsFormat::degrees(celsius, temperatureUnit);
            return ChartScale::fixed(0, std::ceil(shown / 10 - 1e-9) * 10);
        }
        case SensorUnit::rpm:
            return ChartScale::automatic(2000);
        case SensorUnit::watts:
        case SensorUnit::volts:
            return ChartScale::automatic(5);
        case SensorUnit::amperes:
            return ChartScale::automatic(1);
        case SensorUnit::hertz:
            return ChartScale::automatic(1e9);
    }
    // Reached only for a value outside the enum's cases.
    return ChartScale::automatic(1);
}

namespace {

// The tolerance is one millionth.
bool nearWhole(double value) { return std::abs(value - std::round(value)) <= 0.000001; }

std::string exactDigits(double value, std::string_view unit) {
    // For example, 3 gives "3 W", 2.5 gives one digit, and 2.25 and 2.333 both get two digits.
    const int digits = nearWhole(value) ? 0 : nearWhole(value * 10) ? 1 : 2;
    const std::optional<std::string> number = VNFormat::numberStyle(digits, true).format(value);
    // A number the formatter cannot write shows as an em dash.
    if (!number) return "\u2014";
    return VNFormat::measure(*number, unit);
}

// The inverse of the Fahrenheit conversion; Celsius passes through unchanged.
double backToCelsius(double shown, TemperatureUnit unit) {
    return unit == TemperatureUnit::fahrenheit ? (shown - 32) * 5 / 9 : shown;
}

}  // namespace

std::string sensorHistoryLabel(double value, SensorUnit unit, TemperatureUnit temperatureUnit) {
    if (!std::isfinite(value)) return "\u2014";
    switch (unit) {
        case SensorUnit::celsius:
            // The value is in the shown unit, but VNFormat::temperature is given Celsius together
            // with the unit.
            return VNFormat::temperature(backToCelsius(value, temperatureUnit), temperatureUnit, false);
        case SensorUnit::rpm:
            return VNFormat::rpm(value, false);
        case SensorUnit::watts:
            return exactDigits(value, "W");
        case SensorUnit::volts:
            return exactDigits(value, "V");
        case SensorUnit::amperes:
            return exactDigits(value, "A");
        case SensorUnit::hertz:
            // For example, 2.4e9 gives "2.4 GHz" and 8e8 gives "800 MHz".
            return value >= 1e9 ? exactDigits(value / 1e9, "GHz") : exactDigits(value / 1e6, "MHz");
    }
    return "\u2014";
}

std::string sensorHistoryValueLabel(double value, SensorUnit unit, TemperatureUnit temperatureUnit) {
    if (unit == SensorUnit::celsius) value = backToCelsius(value, temperatureUnit);
    return SensorsFormat::value(value, unit, temperatureUnit);
}

// Both counts are compared, so an append is seen even where the count does not change. The series
// is read for the panel's selected range only.
SensorHistoryChartKey sensorHistoryChartKey(const SensorsViewModel& model, std::string_view id,
                                            SensorUnit unit) {
    SensorHistoryChartKey key;
    key.id = std::string(id);
    key.unit = unit;
    key.range = model.historyPanelRange();
    key.temperatureUnit = model.unit();
    key.liveWindow = model.liveWindow();
    key.notUpdating = model.isNotUpdating(id);
    key.estimated = model.isEstimated(id);
    if (const SharedSeries series = model.series(id, key.range))
        key.points = std::pair{series->totalAppended(), series->count()};
    return key;
}

SensorHistorySummaryTexts sensorHistorySummary(const SensorsViewModel& model, std::string_view id,
                                               SensorUnit unit) {
    // A missing row gives no current figure, which the format shows as absent. The extremes come
    // from the model overload, so they cover the same range.
    const std::optional<SensorRowInfo> row = model.row(id);
    const std::optional<double> current = row ? row->value : std::nullopt;
    const SensorHistoryExtremes extremes = sensorHistoryExtremes(model, id);
    return {splitFigure(SensorsFormat::value(current, unit, model.unit())),
            SensorsFormat::value(extremes.maximum, unit, model.unit()),
            SensorsFormat::value(extremes.minimum, unit, model.unit())};
}

std::string sensorHistoryEmptyText(bool notUpdating) {
    // The not-updating explanation takes precedence over the no-history text.
    if (notUpdating) return SensorTexts::notUpdatingHelp();
    return tr("No history yet: it’s kept while the sensor is read, without measuring anything extra.",
              "No history yet: it’s kept while the sensor is read, without measuring anything extra.",
              "Sensor history panel: shown instead of the chart before any sample");
}

std::string sensorHistoryMaximumLabel() {
    return tr("Maximum", "Maximum", "Sensor history panel: the largest figure over the shown range");
}

std::string sensorHistoryMinimumLabel() {
    return tr("Minimum", "Minimum", "Sensor history panel: the smallest figure over the shown range");
}

}  // namespace varnel
