/*
 * Turns a `BatteryViewModel` into the texts, colours and glyph values of the battery dropdown
 * cards: the summary, the state line, the energy rows and the health rows. Every function reads
 * the model's optional figures anew at each call and keeps no state. Where a figure is absent, the
 * text becomes the missing-value dash. Labels go through `tr`, and numbers are formatted by
 * `VNFormat` or `wattText`.
 */
#include "UI/Dropdown/BatteryCardsContent.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/GPUCardContent.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/BatteryViewModel.h"

namespace varnel {

namespace {

// Returns an owned copy of the dash, because the fields and rows it fills hold `std::string`.
std::string missing() { return std::string(VNFormat::missing); }

/// Below this magnitude in watts the battery counts as idle.
constexpr double idlePower = 0.05;

}  // namespace

AdaptiveColor batteryChargeColor(std::optional<double> level, std::optional<BatteryState> state) {
    if (!level || state != BatteryState::discharging) return VNColor::ok;
    if (*level < 0.1) return VNColor::critical;
    if (*level < 0.2) return VNColor::warning;
    return VNColor::ok;
}

std::string batteryStateText(const BatteryViewModel& model) {
    const auto state = model.state();
    if (!state) return missing();
    const auto remaining = model.timeRemaining();
    // Each state has its own case. The dash after the switch only covers a value outside the
    // enumerators.
    switch (*state) {
        case BatteryState::discharging:
        case BatteryState::charging: {
            // Charging or discharging without a time estimate reads "Calculating…" instead of a
            // duration.
            if (!remaining) return tr("Calculating\u2026", "Calculating\u2026");
            const std::string format = *state == BatteryState::discharging
                                           ? tr("%@ remaining", "%@ remaining")
                                           : tr("%@ until full", "%@ until full");
            // The localized format keeps "%@" where the duration goes, so translations can move
            // it.
            return substituted(format, "%@", VNFormat::duration(*remaining, false, false));
        }
        case BatteryState::charged:
            return tr("Fully charged", "Fully charged");
        case BatteryState::pluggedNotCharging:
            return BatteryChargeHold::text(model.chargeHold());
    }
    return missing();
}

// When `percentFigure` gives no digits, the hero is the dash and `heroUnit` stays empty, so no "%"
// follows the dash.
BatterySummaryContent BatterySummaryContent::make(const BatteryViewModel& model) {
    BatterySummaryContent content;
    const auto level = model.level();
    const auto digits = level ? VNFormat::percentFigure(*level) : std::nullopt;
    content.hero = digits ? *digits : missing();
    if (digits) content.heroUnit = tr("%", "%");
    content.stateText = batteryStateText(model);
    // An absent level draws the glyph empty and dimmed to 0.4 opacity, and an absent state draws
    // it as discharging.
    content.glyphLevel = level.value_or(0);
    content.glyphState = model.state().value_or(BatteryState::discharging);
    content.glyphColor = batteryChargeColor(level, model.state());
    content.glyphOpacity = level ? 1 : 0.4;
    return content;
}

std::vector<MetricRowContent> batteryPowerRows(const BatteryViewModel& model) {
    std::vector<MetricRowContent> rows;
    if (const auto system = model.systemPower())
        rows.push_back({tr("System power", "System power"), wattText(*system)});
    // A positive flow is charging and a negative one is discharging; the label carries the
    // direction, so the figure is shown as a magnitude. For example, −12.3 W reads "From battery"
    // with 12.3 W, and 0.03 W reads "Idle".
    if (const auto battery = model.batteryPower()) {
        // A NaN flow fails both tests below and reads "From battery" with the dash.
        if (std::abs(*battery) < idlePower) {
            rows.push_back({tr("Battery", "Battery"), tr("battery.idle", "Idle")});
        } else {
            rows.push_back(
                {*battery > 0 ? tr("Into battery", "Into battery") : tr("From battery", "From battery"),
                 wattText(std::abs(*battery))});
        }
    }
    std::string adapter;
    if (const auto watts = model.adapterWatts()) {
        adapter = wattText(*watts);
    } else {
        const auto state = model.state();
        adapter =
            !state || *state == BatteryState::discharging ? tr("Not connected", "Not connected") : missing();
    }
    rows.push_back({tr("Power adapter", "Power adapter"), std::move(adapter)});
    return rows;
}

// Always exactly three rows in fixed order, each showing the dash on its own when its figure is
// absent.
std::vector<MetricRowContent> batteryHealthRows(const BatteryViewModel& model) {
    const auto health = model.health();
    const auto cycles = model.cycleCount();
    const auto& condition = model.condition();
    return {
        {tr("Maximum capacity", "Maximum capacity"),
         health ? VNFormat::text(VNFormat::figurePercent(*health)) : missing()},
        {tr("Cycles", "Cycles"), cycles ? std::to_string(*cycles) : missing()},
        {tr("Condition", "Condition"), condition ? condition->title() : missing()},
    };
}

std::string batteryProcessText(double milliwatts) { return VNFormat::milliwatts(milliwatts); }

}  // namespace varnel
