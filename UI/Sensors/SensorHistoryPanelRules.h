#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include "UI/Sensors/SensorUnit.h"
#include "UI/Sensors/SensorsGaugeHeader.h"
#include "UI/Values/ChartScale.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

class SensorsViewModel;

/// A temperature series shown in the chosen unit: times, counts and gaps of `base`, every value,
/// peak and low converted to Fahrenheit when asked (passed through for Celsius). It always reports
/// separate peaks and lows.
class ShownTemperatureSeries final : public ChartSeries {
public:
    ShownTemperatureSeries(SharedSeries base, TemperatureUnit unit) : base_(std::move(base)), unit_(unit) {}

    std::size_t count() const noexcept override { return base_ ? base_->count() : 0; }
    Date time(std::size_t i) const override { return base_->time(i); }
    std::optional<double> value(std::size_t i) const override { return shown(base_->value(i)); }
    std::uint64_t totalAppended() const noexcept override { return base_ ? base_->totalAppended() : 0; }
    std::optional<double> maximum(std::size_t i) const override { return shown(base_->maximum(i)); }
    std::optional<double> minimum(std::size_t i) const override { return shown(base_->minimum(i)); }
    bool hasExtremes() const noexcept override { return true; }

    const SharedSeries& base() const noexcept { return base_; }
    TemperatureUnit unit() const noexcept { return unit_; }

private:
    std::optional<double> shown(std::optional<double> celsius) const;

    SharedSeries base_;
    TemperatureUnit unit_;
};

/// The palette colour of a row's history chart, by exact row id: CPU figures and CPU cluster
/// frequencies iris; GPU figures amber; system power coral; battery sprout; memory power cobalt;
/// Wi-Fi lagoon; everything else (fans included) slate.
PaletteColor sensorHistoryColor(std::string_view rowID);

/// The largest and smallest figure over the panel's range; none where nothing counted.
struct SensorHistoryExtremes {
    std::optional<double> maximum;
    std::optional<double> minimum;
    friend bool operator==(const SensorHistoryExtremes&, const SensorHistoryExtremes&) = default;
};

/// The extremes of a range from its own series (`main`, samples within the window before its
/// newest), then from the finer series newer than what `main` covers (for `hour` the live series
/// after main's last + 60 s; for `day` the hour series after main's last + 900 s, then the live
/// series after the later of that and the hour series' last + 60 s), and the current value.
/// Absent and non-finite figures never count; a series may be null.
SensorHistoryExtremes sensorHistoryExtremes(HistoryRange range, double liveWindow, const ChartSeries* main,
                                            const ChartSeries* hour, const ChartSeries* live,
                                            std::optional<double> current);
/// The same for row `id` of the model, in its selected range; none without such a row.
SensorHistoryExtremes sensorHistoryExtremes(const SensorsViewModel& model, std::string_view id);

/// The highest finite value or peak of `series` within `windowSeconds` before its newest sample;
/// none when it has none.
std::optional<double> highestInWindow(const ChartSeries& series, double windowSeconds);

/// The chart's scale: for temperatures fixed from 0 to the highest figure (in Celsius, at least
/// 60 °C) shown in `temperatureUnit` and rounded up to tens; `highestShown` is in the shown unit.
/// Other units scale automatically with a least top: rpm 2000, W and V 5, A 1, Hz 1 GHz.
ChartScale sensorHistoryScale(SensorUnit unit, TemperatureUnit temperatureUnit,
                              std::optional<double> highestShown);

/// The axis text of a chart value (in the shown unit): temperatures and rpm as the dropdown writes
/// them; W, V and A with 0, 1 or 2 fraction digits, whichever is exact to a millionth; hertz in GHz
/// from 1 GHz, else MHz, by the same rule; "—" for a value that is not finite.
std::string sensorHistoryLabel(double value, SensorUnit unit, TemperatureUnit temperatureUnit);
/// The read-out text of a chart value (in the shown unit): the dropdown's figure text.
std::string sensorHistoryValueLabel(double value, SensorUnit unit, TemperatureUnit temperatureUnit);

/// What decides whether the history chart is built again: it is rebuilt only when the key changes
/// (a sample appended, the range, units, live window or flags changed). Compared field by field.
struct SensorHistoryChartKey {
    std::string id;
    SensorUnit unit = SensorUnit::celsius;
    HistoryRange range = HistoryRange::live;
    TemperatureUnit temperatureUnit = TemperatureUnit::celsius;
    double liveWindow = 0;
    bool notUpdating = false;
    bool estimated = false;
    /// The series' count of samples ever appended and its count now; none without a series.
    std::optional<std::pair<std::uint64_t, std::size_t>> points;
    friend bool operator==(const SensorHistoryChartKey&, const SensorHistoryChartKey&) = default;
};
SensorHistoryChartKey sensorHistoryChartKey(const SensorsViewModel& model, std::string_view id,
                                            SensorUnit unit);

/// The panel's summary: the current figure split into number and unit, and the two extremes'
/// texts ("—" when absent).
struct SensorHistorySummaryTexts {
    SplitFigure current;
    std::string maximum;
    std::string minimum;
    friend bool operator==(const SensorHistorySummaryTexts&, const SensorHistorySummaryTexts&) = default;
};
SensorHistorySummaryTexts sensorHistorySummary(const SensorsViewModel& model, std::string_view id,
                                               SensorUnit unit);

/// The text shown instead of an empty chart: the not-updating explanation, or the no-history text.
std::string sensorHistoryEmptyText(bool notUpdating);
/// The labels of the summary's extremes.
std::string sensorHistoryMaximumLabel();
std::string sensorHistoryMinimumLabel();

}  // namespace varnel
