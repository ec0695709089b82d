/*
 * Turns a `CPUViewModel` into the CPU card's texts: the optional frequency and power rows, the
 * summary hero with its user, system and idle rows, the uptime, the ring's value and the
 * load-average texts. Each function reads the model afresh and keeps no state. Absent or
 * non-finite figures become the missing-value dash.
 */
#include "UI/Dropdown/CPUSummaryContent.h"

#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {

namespace {

// Shows the dash before the first sample rather than a zero percent.
std::string percentText(bool hasData, double fraction) {
    if (!hasData) return std::string(VNFormat::missing);
    return VNFormat::text(VNFormat::figurePercent(fraction));
}

}  // namespace

// Steps run in this order. No performance figures gives none. Missing energy counters give only
// the unavailable line, with `isShown` left false. A hidden switch gives no rows. Otherwise the
// frequency rows come first, then power.
std::optional<CPUPerformanceContent> CPUPerformanceContent::make(const CPUViewModel& model, bool isShown) {
    const auto& performance = model.performance();
    if (!performance) return std::nullopt;
    CPUPerformanceContent content;
    // Without energy counters neither figure can ever be read here: nothing is offered, and one line
    // says why, as the Sensors page and dropdown do.
    if (!offersCPUFrequencyAndPower(model.energyCounters())) {
        content.unavailable = cpuFrequencyAndPowerUnavailableText();
        return content;
    }
    content.isShown = isShown;
    if (!isShown) return content;
    // An empty frequency list still yields one "Frequency" row with the dash, so the power row
    // never stands alone.
    if (performance->frequencies.empty()) {
        content.rows.push_back({tr("Frequency", "Frequency"), std::string(VNFormat::missing)});
    }
    for (const auto& row : performance->frequencies) {
        // The one level of a processor without performance levels needs no name of its own.
        std::string label =
            row.titleCountsCores
                ? tr("Frequency", "Frequency")
                : substituted(tr("%@ frequency", "%@ frequency", "CPU card: a cluster's frequency row"), "%@",
                              row.title);
        // A row without a measured frequency shows the dash but keeps its label.
        std::string value =
            row.hertz ? VNFormat::frequency(*row.hertz, false) : std::string(VNFormat::missing);
        content.rows.push_back({std::move(label), std::move(value)});
    }
    MetricRowContent power{tr("Power", "Power"), performance->powerText()};
    // The help text is attached only when `showsEstimate` says the power is an estimate.
    if (performance->showsEstimate()) power.help = CPUPerformance::estimatedPowerHelp();
    content.rows.push_back(std::move(power));
    return content;
}

// Rounds to two decimals; if the formatter returns none, the dash is shown instead.
std::string loadFigureText(double load) {
    if (!std::isfinite(load)) return std::string(VNFormat::missing);
    return VNFormat::numberStyle(2, true).format(load).value_or(std::string(VNFormat::missing));
}

std::string loadAverageText(const std::optional<LoadAverage>& load) {
    if (!load) return std::string(VNFormat::missing);
    return loadFigureText(load->one) + " \u00B7 " + loadFigureText(load->five) + " \u00B7 " +
           loadFigureText(load->fifteen);
}

std::string loadAverageLabel() {
    return tr("Load average (1 \u00B7 5 \u00B7 15\u202Fmin)", "Load average (1 \u00B7 5 \u00B7 15\u202Fmin)");
}

// User 0.7 and system 0.45 sum to 1.15, so the total is held to 1 and the hero reads 100. Because
// that sum is not below 1, idle reads 0 rather than −15.
CPUSummaryContent CPUSummaryContent::make(const CPUViewModel& model) {
    CPUSummaryContent content;
    const bool hasData = model.hasData();
    const double user = model.user();
    const double system = model.system();
    const double sum = user + system;
    // A sum that is not a number stays one, so the hero shows the dash rather than a made-up 100.
    const double total = std::isnan(sum) ? sum : std::min(sum, 1.0);

    const auto digits = hasData ? VNFormat::percentFigure(total) : std::nullopt;
    if (digits) {
        content.hero = *digits;
        content.heroUnit = tr("%", "%");
    } else {
        content.hero = std::string(VNFormat::missing);
    }
    content.rows = {
        {tr("User", "User"), percentText(hasData, user), VNColor::cpuUser},
        {tr("System", "System"), percentText(hasData, system), VNColor::cpuSystem},
        {tr("Idle", "Idle"), percentText(hasData, sum < 1 ? 1 - sum : 0), VNColor::track},
    };
    content.uptime = hasData ? substituted(tr("Up %@", "Up %@", "CPU card: time since the machine started"),
                                           "%@", VNFormat::duration(model.uptime(), false, false))
                             : std::string(VNFormat::missing);
    // The ring falls back to 0 without data or with a NaN total, since it cannot draw a dash.
    content.ringValue = hasData && std::isfinite(total) ? total : 0;
    const auto& load = model.loadAverage();
    // Only the one-minute figure is shown here; it depends on the load average alone, not on
    // `hasData`.
    content.loadFigure = load ? loadFigureText(load->one) : std::string(VNFormat::missing);
    return content;
}

}  // namespace varnel
