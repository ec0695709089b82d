#pragma once

#include <QImage>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>
#include "UI/Charts/HistoryChart.h"
#include "UI/Drawing/Bitmap.h"
#include "UI/Qt/QtCanvas.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel {

/// A history chart as a widget: paints the chart through the Qt canvas and follows the pointer with
/// the read-out, asking for a repaint only when the hit changes. The read-out preview comes from the
/// dynamic property "historyHoverPreview" (a fraction of the plot's width) of the widget or its
/// nearest ancestor that has it; without a pointer, the read-out shows there. Assistive technology sees
/// it as a chart with a table (`HistoryChartAccessible`). Main thread.
class HistoryChartWidget final : public QWidget {
public:
    static constexpr const char* previewProperty = "historyHoverPreview";

    explicit HistoryChartWidget(HistoryChart chart, QWidget* parent = nullptr);

    /// Replaces the chart (once per batch); the pointer stays where it is.
    void setChart(HistoryChart chart);
    const HistoryChart& chart() const noexcept { return chart_; }
    /// Counts the charts set so far, so that what is derived from the chart knows when to rebuild.
    long long chartGeneration() const noexcept { return chartGeneration_; }
    void setAppearance(AppearanceVariant appearance);

    /// The preview fraction from the property, when set on this widget or an ancestor.
    std::optional<double> hoverPreview() const;
    /// How many repaints the pointer asked for so far.
    int pointerRepaints() const noexcept { return pointerRepaints_; }
    /// Follows the pointer to x (widget points; none: it left); what mouse events call.
    void trackPointer(std::optional<double> x);

    /// The chart as it is painted, at `scale` pixels per point, in the widget's size.
    Bitmap render(double scale) const;
    /// The part of the widget, at its size, that may show otherwise when `to` replaces `from`: the
    /// plot and what the layers reach around it, when both show the same grid, labels and time row
    /// and no read-out is shown; else the whole widget. What `setChart` repaints.
    QRect changedRect(const HistoryChart& from, const HistoryChart& to) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    HistoryChart chart_;
    std::optional<HistoryHoverOverlay> overlay_;
    HistoryHoverState hover_;
    AppearanceVariant appearance_ = AppearanceVariant::light;
    int pointerRepaints_ = 0;
    long long chartGeneration_ = 0;
    // Counts the charts set that draw otherwise than the one before.
    long long pictureGeneration_ = 0;
    /// The chart drawn at `scale`, for as long as nothing draws again: the picture drawn last when it
    /// shows the same, else a new one in the other frame; none when no picture of the widget's size
    /// can be made.
    const Bitmap* drawn(double scale) const;
    /// What `setChart` repaints of `changed`: when the screen shows the picture drawn last, the new
    /// chart is drawn now and only the pixels that differ between the two are repainted (nothing when
    /// none do); else (out of sight, not painted yet, resized) `changed`.
    QRect repainted(QRect changed) const;

    // The grid and labels as last drawn, and what they were drawn for.
    struct Grid {
        Rect bounds;
        Rect plot;
        double scale = 0;
        AppearanceVariant appearance = AppearanceVariant::light;
        bool dashed = false;
        std::vector<std::string> labels;
        std::optional<HistoryChart::TimeAxis> timeAxis;
        friend bool operator==(const Grid&, const Grid&) = default;
    };
    mutable std::optional<Bitmap> grid_;
    mutable Grid gridKey_;
    mutable long long gridGeneration_ = 0;
    // What a picture shows: the chart's picture, the read-out's place, the appearance, the scale and
    // the size.
    struct Shows {
        long long chart = 0;
        std::optional<double> hoverX;
        AppearanceVariant appearance = AppearanceVariant::light;
        double scale = 0;
        QSize size;
        friend bool operator==(const Shows&, const Shows&) = default;
    };
    // A picture, an image over it and the canvas' scratch with its painter left begun on that image, so
    // that a repaint reuses them (the scratch ends first, then the image); what it shows, and the grid
    // under it (all of it is the grid's copy outside the plot).
    struct Frame {
        std::optional<Bitmap> bitmap;
        QImage image;
        QtCanvas::Scratch scratch;
        std::optional<Shows> shows;
        long long grid = -1;
    };
    // Two pictures: the one drawn last (`last_`) and the one before, which the next chart is drawn over.
    mutable Frame frames_[2];
    mutable int last_ = 0;
    // The scale of the last paint on screen; 0 before the first.
    double paintedScale_ = 0;
};

}  // namespace varnel
