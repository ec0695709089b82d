#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Weather/DayChartCard.h"

class QMenu;
class QToolButton;

namespace varnel {

class Card;
class HistoryChartWidget;
class SymbolImages;

/// The wind arrows over a day graph: one "location.north.fill" in the ornament size per arrow block,
/// in the primary text colour at 0.8 opacity, turned to point where the wind goes. Sized by its owner
/// to the graph's plot less the label column; hidden from assistive technology. Main thread.
class WindArrowsView final : public CanvasWidget {
public:
    WindArrowsView(DayColumns columns, std::vector<IndexRange> blocks, ChartScale::Fixed range,
                   QWidget* parent = nullptr);

    /// The arrows at `size`.
    std::vector<DayChartCard::Arrow> arrows(Size size) const;
    /// Draws them on any canvas (a recording one in tests), their images from `images` at `scale`.
    void drawOn(Canvas& canvas, SymbolImages& images, Size size, AppearanceVariant appearance,
                double scale) const;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    DayColumns columns_;
    std::vector<IndexRange> blocks_;
    ChartScale::Fixed range_;
};

/// One graph card of the day panel: a card titled with the measure's card title and the measure menu
/// in its corner (none in a still rendering), holding the graph with its wind arrows, or the note when
/// there is nothing to draw. The whole card is one element for assistive technology, named by the
/// spoken summary. Choosing a row of the menu calls `choose`; the card itself keeps no choice.
/// Main thread.
class DayChartCardView final : public QWidget {
public:
    DayChartCardView(DayChartCard card, std::function<void(DayMetric)> choose, QWidget* parent = nullptr);

    const DayChartCard& card() const noexcept { return card_; }
    /// The measure menu's button, or null in a still rendering.
    QToolButton* menuButton() const noexcept { return menuButton_; }
    /// The menu, or null in a still rendering.
    QMenu* menu() const noexcept { return menu_; }
    HistoryChartWidget* chart() const noexcept { return chart_; }
    WindArrowsView* arrows() const noexcept { return arrows_; }

private:
    DayChartCard card_;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    HistoryChartWidget* chart_ = nullptr;
    WindArrowsView* arrows_ = nullptr;
};

}  // namespace varnel
