#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "UI/Charts/LongChart.h"
#include "UI/Dropdown/HistoryFeed.h"
#include "UI/Dropdown/RangeSelection.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class Card;
class DropdownText;
class HistoryCardFooter;
class LegendItem;
class RangeSelector;

/// What a history card shows besides its chart. The legend's labels arrive localised.
struct HistoryCardContent {
    HistoryRangeBinding range;
    double liveWindow = 120;
    std::vector<std::pair<std::string, AdaptiveColor>> legend;
    /// Whether the in-memory chart holds a gap.
    bool hasGaps = false;
    /// None when long ranges are not offered.
    std::optional<LongChart::RangeBinding> longRange;
    /// Present when a long range is selected for this chart.
    std::optional<LongChart> longChart;

    /// The content of a fed card: range binding and legend from the module, the rest from `feed`.
    static HistoryCardContent from(const HistoryFeed& feed, HistoryRangeBinding range,
                                   std::vector<std::pair<std::string, AdaptiveColor>> legend);
};

/// The shared "History" card of every module dropdown: a `Card` titled "History" with a
/// `RangeSelector` in its header, the module's chart with the empty-chart note of a long chart over it
/// (centred, clear of the trailing 64 points), and a footer of legend entries (two or more pairs),
/// the gap note ("Gap: not measured" with its help text) and the caption. The footer is one row when
/// it fits the card's width, else a row of legend and caption with the gap note beneath. Holds no
/// state of its own: the owner calls `setContent` on every redraw. Main thread.
class HistoryCard final : public QWidget {
public:
    /// The trailing width of the chart kept clear of the empty-chart note.
    static constexpr double noteTrailingClearance = 64;

    /// The card takes `chart` (the module's chart widget, usually a `HistoryChartWidget`).
    HistoryCard(HistoryCardContent content, QWidget* chart, QWidget* parent = nullptr);

    void setContent(HistoryCardContent content);
    const HistoryCardContent& content() const noexcept { return content_; }

    Card* card() const noexcept { return card_; }
    RangeSelector* rangeSelector() const noexcept { return selector_; }
    QWidget* chart() const noexcept { return chart_; }
    /// The empty-chart note's label ("Reading…", "No history saved yet"); hidden when there is none.
    DropdownText* emptyNote() const noexcept { return emptyNote_; }
    /// The note's text now; none when it does not show.
    std::optional<std::string> emptyNoteText() const;
    /// The legend entries shown now (none for fewer than two pairs).
    std::vector<LegendItem*> legendItems() const;
    DropdownText* gapNote() const noexcept;
    DropdownText* caption() const noexcept;
    /// Whether the footer uses its second arrangement (gap note under legend and caption).
    bool footerIsStacked() const noexcept;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeEmptyNote();

    HistoryCardContent content_;
    Card* card_ = nullptr;
    RangeSelector* selector_ = nullptr;
    QWidget* chartArea_ = nullptr;
    QWidget* chart_ = nullptr;
    DropdownText* emptyNote_ = nullptr;
    HistoryCardFooter* footer_ = nullptr;
};

}  // namespace varnel
