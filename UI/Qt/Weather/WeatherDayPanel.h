#pragma once

#include <functional>
#include <optional>
#include "UI/Qt/DropdownContent.h"
#include "UI/Weather/WeatherDayPanelModel.h"

namespace varnel {

class DayChartCardView;
class HourlyStrip;
class SidePanelContainer;

/// The side panel of one day of one place: in the side-panel frame (340 points, the sky's text colour
/// as tint, the day's name over the place and date), the day's hours or the note why there are none,
/// the sun and moon, twilight, the blue and golden hours, two graphs of measures the user picks (only
/// when the day has hours) and the service's attribution.
///
/// The panel's only state is the two graph measures, wind speed and humidity at first: new inputs
/// (a newer report, another day) are taken in place and keep them, as does a choice in a graph's menu.
/// Everything else is worked out afresh at each build. Main thread.
class WeatherDayPanel final : public DropdownContent {
public:
    static constexpr double width = WeatherDayPanelModel::width;

    WeatherDayPanel(WeatherDayPanelModel::Inputs inputs, std::optional<double> maxHeight,
                    std::function<void()> close, QWidget* parent = nullptr);

    /// Builds the panel again for new inputs, keeping the graph measures.
    void setInputs(WeatherDayPanelModel::Inputs inputs);
    const WeatherDayPanelModel::Inputs& inputs() const noexcept { return inputs_; }
    void setMaxHeight(std::optional<double> maxHeight);

    DayMetric firstMetric() const noexcept { return metrics_[0]; }
    DayMetric secondMetric() const noexcept { return metrics_[1]; }
    /// Shows `metric` in graph 0 or 1, as its menu does; the panel is built again after the event
    /// being handled.
    void choose(int graph, DayMetric metric);

    const WeatherDayPanelModel& model() const noexcept { return model_; }
    SidePanelContainer* container() const noexcept { return container_; }
    /// The graph cards, none for a day without hours.
    const std::vector<DayChartCardView*>& graphs() const noexcept { return graphs_; }
    /// How many times the panel was built.
    int builds() const noexcept { return builds_; }

    /// Lays the panel out at its width and the height it needs, as showing it does but without
    /// painting, and deletes what earlier builds let go.
    void layOutNow();

    double fittingHeight(double width) const override;
    QSize sizeHint() const override;

private:
    void build();
    // The day's columns in the hourly strip, started at the current one.
    HourlyStrip* hourlyStrip() const;

    WeatherDayPanelModel::Inputs inputs_;
    std::optional<double> maxHeight_;
    std::function<void()> close_;
    std::array<DayMetric, 2> metrics_{DayMetric::windSpeed, DayMetric::humidity};
    WeatherDayPanelModel model_;
    SidePanelContainer* container_ = nullptr;
    std::vector<DayChartCardView*> graphs_;
    bool rebuildPending_ = false;
    int builds_ = 0;
};

}  // namespace varnel
