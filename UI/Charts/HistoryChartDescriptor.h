#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Charts/HistoryLayer.h"
#include "UI/Charts/HistoryReadout.h"

namespace varnel {

/// What assistive technology is told about a history chart: a title, a categorical time axis, a value
/// axis and one series per layer. Built by the chart; the interface layer hands it to the platform's
/// accessibility (there is no sound graph).
struct HistoryChartDescription {
    struct DataPoint {
        /// Index into `categories`.
        std::size_t category = 0;
        double value = 0;
        std::string label;
        friend bool operator==(const DataPoint&, const DataPoint&) = default;
    };
    struct Series {
        std::string name;
        /// Drawn as a line (false for columns).
        bool continuous = true;
        std::vector<DataPoint> points;
        friend bool operator==(const Series&, const Series&) = default;
    };

    std::string title;
    std::string xAxisTitle;
    std::vector<std::string> categories;
    std::string yAxisTitle;
    double yMinimum = 0;
    double yMaximum = 1;
    std::vector<Series> series;
};

/// The description's inputs: the chart's (floored) layers, upright then mirrored, their names, the
/// axis top, the value format and the zone of the times.
struct HistoryChartDescriptor {
    std::vector<HistoryLayer> layers;
    std::vector<std::string> names;
    double upper = 1;
    HistoryReadout::Format value;
    std::string timeZone;

    /// Categories are the reference layer's slot times as read-out texts (1-based numbers where a slot
    /// has no time); the value axis runs from 0 to max(upper, 2^−52); unnamed series are "Series n".
    HistoryChartDescription makeChartDescriptor() const;
};

}  // namespace varnel
