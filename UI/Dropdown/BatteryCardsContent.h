#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/MetricRowContent.h"
#include "UI/Values/BatteryState.h"

namespace varnel {

class BatteryViewModel;

/// The fill colour of the battery glyph: critical below 10 % and warning below 20 % while
/// discharging; ok otherwise (also without a level or a state).
AdaptiveColor batteryChargeColor(std::optional<double> level, std::optional<BatteryState> state);

/// What the battery is doing: the time remaining or until full ("Calculating…" without an
/// estimate), "Fully charged", the charge hold's text, or "—" without a state.
std::string batteryStateText(const BatteryViewModel& model);

/// The battery summary card: the charge, the state line and the glyph's drawing values.
struct BatterySummaryContent {
    /// Percent digits of the level, or "—".
    std::string hero;
    /// "%" with digits, none with the dash.
    std::optional<std::string> heroUnit;
    std::string stateText;
    /// The glyph: level (0 without one), state (discharging without one), fill colour and opacity
    /// (0.4 without a level).
    double glyphLevel = 0;
    BatteryState glyphState = BatteryState::discharging;
    AdaptiveColor glyphColor{};
    double glyphOpacity = 1;

    static BatterySummaryContent make(const BatteryViewModel& model);
};

/// The "Energy" card's rows: system power (when known), the battery's flow (when known) and the
/// power adapter.
std::vector<MetricRowContent> batteryPowerRows(const BatteryViewModel& model);
/// The "Battery health" card's rows: maximum capacity, cycles (plain digits), condition.
std::vector<MetricRowContent> batteryHealthRows(const BatteryViewModel& model);
/// A process's energy use in the battery's process list.
std::string batteryProcessText(double milliwatts);

}  // namespace varnel
