#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/MetricRowContent.h"
#include "UI/Values/LoadAverage.h"

namespace varnel {

class CPUViewModel;

/// The frequency and power rows under the CPU summary: the rows themselves while they are shown,
/// otherwise only the show button and its note; on a machine without energy counters, only the line
/// that says why neither figure is offered.
struct CPUPerformanceContent {
    /// The CPU module's switch: rows shown (true) or the "Show Frequency and Power" button (false).
    bool isShown = false;
    /// While shown: one "Frequency" row with "—" when there is no frequency row, else one
    /// "<title> frequency" row per row in order; then "Power", with the estimate's help text when
    /// the power is estimated, present and finite. Empty while hidden.
    std::vector<MetricRowContent> rows;
    /// On a machine without energy counters (`offersCPUFrequencyAndPower`): why frequency and power
    /// aren't offered, the one line shown (no rows, no button, whatever the switch).
    std::optional<std::string> unavailable;

    /// None without performance figures: no divider, no rows, no button.
    static std::optional<CPUPerformanceContent> make(const CPUViewModel& model, bool isShown);
};

/// The CPU summary card's texts and ring value, made from the view model at each redraw.
struct CPUSummaryContent {
    /// Whole percent of min(user + system, 1); "—" before the first sample or when not finite.
    std::string hero;
    /// "%" with a figure, none with the dash.
    std::optional<std::string> heroUnit;
    /// "User", "System" and "Idle" rows with their swatches.
    std::vector<MetricRowContent> rows;
    /// "Up <long duration>", or "—" before the first sample.
    std::string uptime;
    /// The ring's share: min(user + system, 1) with data, else 0.
    double ringValue = 0;
    /// The one-minute load average with two decimals, or "—" without one or when not finite; shown
    /// whether or not the model has data.
    std::string loadFigure;

    static CPUSummaryContent make(const CPUViewModel& model);
};

/// A load average with two decimals in the current locale, or "—" when not finite.
std::string loadFigureText(double load);
/// The load card's value: the one, five and fifteen minute averages joined by " · "; "—" without
/// a load average.
std::string loadAverageText(const std::optional<LoadAverage>& load);
/// The load card's label, "Load average (1 · 5 · 15 min)" (narrow no-break space before "min").
std::string loadAverageLabel();

}  // namespace varnel
