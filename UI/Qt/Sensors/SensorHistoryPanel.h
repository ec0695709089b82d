#pragma once

#include <QWidget>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/Sensors/SensorHistoryPanelRules.h"

class QVBoxLayout;

namespace varnel {

class SensorsViewModel;
class HistoryChartWidget;

/// The history panel beside the sensors dropdown: the open row's title and subtitle with a close
/// button, its current figure with the maximum and minimum over the range, the range picker and the
/// history chart, tinted with coral's text colour. It reads the model and rebuilds its chart only when
/// the chart key changes; the pointer over it keeps an unpinned panel open. Main thread.
class SensorHistoryPanel final : public QWidget {
public:
    static constexpr int width = 340;

    SensorHistoryPanel(SensorsViewModel& model, std::optional<double> maxHeight, QWidget* parent = nullptr);
    ~SensorHistoryPanel() override;

    /// Applies a pending change now instead of on the next event-loop turn.
    void refresh();
    /// How many times the chart was built.
    int chartBuilds() const noexcept { return chartBuilds_; }
    /// The chart shown, or null (no row, an empty series).
    HistoryChartWidget* chart() const noexcept { return chart_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Shown {
        std::optional<std::string> id;
        std::string title;
        std::optional<std::string> subtitle;
        std::optional<SensorHistorySummaryTexts> summary;
        std::optional<SensorHistoryChartKey> key;
        double liveWindow = 0;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown describe() const;
    void schedule();
    void rebuild(const Shown& shown);

    SensorsViewModel& model_;
    std::optional<double> maxHeight_;
    QVBoxLayout* layout_ = nullptr;
    std::optional<Shown> shown_;
    std::optional<SensorHistoryChartKey> chartKey_;
    HistoryChartWidget* chart_ = nullptr;
    int chartBuilds_ = 0;
    bool pending_ = false;
    Observation observation_;
};

}  // namespace varnel
