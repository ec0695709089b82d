/*
 * Assembles the history card: a `Card` titled "History" with the range selector in its header, a
 * `ChartArea` holding the chart and the empty-chart note, and a `HistoryCardFooter`. `setContent`
 * pushes the selection, gap flag, caption and note text into these children. The area and the
 * footer position their own children through a `PlacingLayout`, which runs their `place` on every
 * geometry the toolkit hands out. When a long chart is present, its gap flag, footer text and
 * empty text replace the in-memory feed's.
 */
#include "UI/Qt/Dropdown/HistoryCard.h"

#include <QLayout>
#include <QResizeEvent>
#include <cmath>
#include <functional>
#include <optional>
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/LegendItem.h"
#include "UI/Qt/Dropdown/RangeSelector.h"
#include "UI/Qt/Dropdown/SingleChildLayout.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr double rowSpacing = 10;
constexpr double minimumSpace = 4;
constexpr double stackedSpacing = 4;
constexpr double noteInset = 6;

// Rounds up while ignoring floating-point noise: 12.0000001 gives 12, 12.1 gives 13.
int historyCardCeiled(double value) { return static_cast<int>(std::ceil(value - 1e-6)); }

int heightOf(const QWidget* widget) { return widget->sizeHint().height(); }

// A layout that places its widget's children itself: the toolkit hands it every geometry, also while
// the widget is not shown (when no resize event arrives).
class PlacingLayout final : public QLayout {
public:
    // Zero margins and no size constraint keep the layout from resizing or insetting its parent.
    // Size comes from the parent's own `sizeHint`, which each parent here overrides. `QWidget`'s
    // default `sizeHint` asks the layout, which would call back into the widget.
    PlacingLayout(QWidget* parent, std::function<void()> place) : QLayout(parent), place_(std::move(place)) {
        setContentsMargins(0, 0, 0, 0);
        setSizeConstraint(QLayout::SetNoConstraint);
    }
    // The layout holds no items: anything added is deleted at once, so the toolkit never positions
    // children itself and `place_` does all the placing.
    void addItem(QLayoutItem* item) override { delete item; }
    int count() const override { return 0; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    QSize sizeHint() const override { return parentWidget()->sizeHint(); }
    void setGeometry(const QRect& rect) override {
        // The base call comes first, so `geometry()` is current when `place_` reads sizes.
        QLayout::setGeometry(rect);
        place_();
    }

private:
    std::function<void()> place_;
};

// The empty-chart note: its text inset 6 points left and right on the card fill laid over the
// dropdown's background, so the chart beneath does not show through.
class EmptyChartNote final : public CanvasWidget {
public:
    explicit EmptyChartNote(QWidget* parent) : CanvasWidget(parent) {
        text_ = new DropdownText({}, VNFont::caption, VNColor::textTertiary, this);
    }
    DropdownText* text() const noexcept { return text_; }
    void setText(const std::string& text) {
        text_->setText(text);
        const QSize hint = text_->sizeHint();
        // The note is its text plus 6 points on each side: a 100-point text makes a 112-point
        // note, with the text at x 6.
        resize(hint.width() + historyCardCeiled(2 * noteInset), hint.height());
        text_->setGeometry(historyCardCeiled(noteInset), 0, hint.width(), hint.height());
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        CanvasPath background;
        background.addRect({0, 0, size.width, size.height});
        canvas.setFillColor(VNColor::popoverBackground.resolve(appearance));
        canvas.fillPath(background);
        canvas.setFillColor(VNColor::cardFill.resolve(appearance));
        canvas.fillPath(background);
    }

private:
    DropdownText* text_ = nullptr;
};

// The chart with the empty-chart note centred over it, clear of the trailing 64 points. Takes the
// card's whole width and the chart's height.
class ChartArea final : public QWidget {
public:
    ChartArea(QWidget* chart, QWidget* parent) : QWidget(parent), chart_(chart) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The area becomes the chart's parent, and with it the chart's owner.
        chart_->setParent(this);
        note_ = new EmptyChartNote(this);
        note_->hide();
        // The layout installs itself as this widget's layout through its parent argument, so no
        // pointer to it is kept.
        new PlacingLayout(this, [this] { place(); });
    }
    EmptyChartNote* note() const noexcept { return note_; }

    void setNote(const std::optional<std::string>& text) {
        if (text) note_->setText(*text);
        note_->setVisible(text.has_value());
        // It is placed again after every change, because `setText` resizes the note and only
        // `place` re-centres it.
        place();
    }

    int chartHeight(int width) const {
        // A chart that reports height-for-width gets its height from the area's width; otherwise
        // its hinted height is used.
        if (chart_->hasHeightForWidth()) return chart_->heightForWidth(width);
        return chart_->sizeHint().height();
    }
    QSize sizeHint() const override {
        // Before the first layout the width is 0, so the chart's own hinted width is used instead.
        return {chart_->sizeHint().width(), chartHeight(width() > 0 ? width() : chart_->sizeHint().width())};
    }

    void place() {
        chart_->setGeometry(0, 0, width(), chartHeight(width()));
        // Example: a 300-point area leaves 236 free, and a 112-point note goes at x = round((236 −
        // 112) / 2) = 62. An area narrower than 64 points leaves 0 free, and the same 112-point
        // note gets x −56.
        const double free = std::max(0.0, width() - HistoryCard::noteTrailingClearance);
        const QSize note = note_->size();
        note_->move(static_cast<int>(std::round((free - note.width()) / 2)),
                    static_cast<int>(std::round((height() - note.height()) / 2.0)));
        // `raise` keeps the note above the chart in stacking order, whatever order the two were
        // reparented in.
        note_->raise();
    }

private:
    QWidget* chart_ = nullptr;
    EmptyChartNote* note_ = nullptr;
};

}  // namespace

// The footer: legend entries (two or more pairs), the gap note and the caption. One row, 10 points
// between items and at least 4 before the caption, when that fits the width; otherwise legend and
// caption in a row and the gap note 4 points beneath.
class HistoryCardFooter final : public QWidget, public StackChild {
public:
    explicit HistoryCardFooter(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        gapNote_ = new DropdownText(varnel::tr("Gap: not measured", "Gap: not measured",
                                               "History card footer: the chart holds a stretch without data"),
                                    VNFont::caption, VNColor::textTertiary, this);
        // The gap note explicitly accepts mouse events, so hovering it can bring up its tooltip.
        gapNote_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        gapNote_->setToolTip(QString::fromStdString(
            varnel::tr("With the screen off or the session locked, Varnel measures nothing.",
                       "With the screen off or the session locked, Varnel measures nothing.",
                       "History card footer: help text of the gap note")));
        caption_ = new DropdownText({}, VNFont::caption, VNColor::textTertiary, this);
        // After placing, a flip between one row and two calls `updateGeometry` so the parent asks
        // for the new height. `placedStacked_` makes this happen only on a change, not on every
        // geometry pass.
        new PlacingLayout(this, [this] {
            place();
            if (placedStacked_ != isStacked()) {
                placedStacked_ = isStacked();
                updateGeometry();
            }
        });
    }

    DropdownText* gapNote() const noexcept { return gapNote_; }
    DropdownText* caption() const noexcept { return caption_; }
    const std::vector<LegendItem*>& legend() const noexcept { return legend_; }
    bool isStacked() const noexcept { return stacked(width()); }

    void setContent(const std::vector<std::pair<std::string, AdaptiveColor>>& legend, bool showsGap,
                    const std::string& caption) {
        // Given on every refresh of the card: the same content asks for no layout.
        if (legend == legendPairs_ && showsGap_ == showsGap && caption == caption_->text()) return;
        // `showsGap_` starts empty, and an empty optional equals no bool, so the early return
        // above cannot fire on the first call.
        showsGap_ = showsGap;
        // Legend entries are rebuilt only when the pairs differ, and the old widgets are deleted
        // first.
        if (legend != legendPairs_) {
            legendPairs_ = legend;
            for (LegendItem* item : legend_)
                delete item;
            legend_.clear();
            // A single pair shows no entry, but it is still remembered in `legendPairs_`, so
            // repeating it rebuilds nothing.
            if (legend.size() >= 2) {
                for (const auto& [label, color] : legend) {
                    auto* item = new LegendItem(LabelText::verbatim(label), color, this);
                    // A child created after its parent is already visible stays hidden until it is
                    // shown explicitly.
                    item->show();
                    legend_.push_back(item);
                }
            }
        }
        gapNote_->setVisible(showsGap);
        caption_->setText(caption);
        // Children are placed here as well, because unchanged geometry brings no `setGeometry`
        // call to the layout.
        updateGeometry();
        place();
    }

    StackItem stackItem() const override {
        // The ideal width is the one-row width even when the footer is stacked; the height is the
        // one for the current width.
        StackItem item = StackItem::fixed({oneRowWidth(), static_cast<double>(heightFor(width()))});
        item.minimumLength = item.ideal.height;
        item.fillsCrossAxis = true;
        return item;
    }
    QSize sizeHint() const override { return {historyCardCeiled(oneRowWidth()), heightFor(width())}; }

private:
    // Legend entries, gap note, a spacer at its minimum, caption: 10 points between neighbours.
    double oneRowWidth() const {
        // Example: a 60-point caption, two 50-point entries and a 100-point gap note give 4 + 60 +
        // 50 + 50 + 100 = 264. Three items make four gaps of 10, for 304 in all.
        double width = minimumSpace + caption_->sizeHint().width();
        std::size_t items = legend_.size();
        for (const LegendItem* item : legend_)
            width += item->sizeHint().width();
        if (!gapNote_->isHidden()) {
            width += gapNote_->sizeHint().width();
            ++items;
        }
        return width + rowSpacing * static_cast<double>(items + 1);
    }
    // Only a gap note can move to a second row; a width of 0 (not laid out yet) asks for one row.
    bool stacked(int width) const {
        // The 1e-6 keeps a row that fits exactly from stacking. Without a shown gap note the
        // footer never stacks, however narrow.
        return width > 0 && !gapNote_->isHidden() && oneRowWidth() > width + 1e-6;
    }

    int rowHeight() const {
        int height = heightOf(caption_);
        for (const LegendItem* item : legend_)
            height = std::max(height, heightOf(item));
        // The gap note counts toward the row's height only while it sits in that row.
        if (!gapNote_->isHidden() && !stacked(width())) height = std::max(height, heightOf(gapNote_));
        return height;
    }
    int heightFor(int width) const {
        const int row = rowHeight();
        // Example: a 14-point row and a 14-point gap note stack to 14 + 4 + 14 = 32.
        return stacked(width) ? row + historyCardCeiled(stackedSpacing) + heightOf(gapNote_) : row;
    }

    void place() {
        const int row = rowHeight();
        auto centred = [row](QWidget* widget, double x) {
            const QSize hint = widget->sizeHint();
            // Each widget is centred vertically in the row by integer division, and x moves past
            // its width plus 10.
            widget->setGeometry(static_cast<int>(std::round(x)), (row - hint.height()) / 2, hint.width(),
                                hint.height());
            return x + hint.width() + rowSpacing;
        };
        double x = 0;
        for (LegendItem* item : legend_)
            x = centred(item, x);
        if (!gapNote_->isHidden()) {
            if (stacked(width())) {
                const QSize hint = gapNote_->sizeHint();
                gapNote_->setGeometry(0, row + historyCardCeiled(stackedSpacing), hint.width(),
                                      hint.height());
            } else {
                // In one row the gap note follows the legend; the returned x is unused, since the
                // caption is placed from the trailing edge.
                centred(gapNote_, x);
            }
        }
        // The caption keeps its ideal size at the trailing edge, never shortened.
        const QSize caption = caption_->sizeHint();
        // The x is clamped at 0, so a caption wider than the footer starts at the leading edge.
        caption_->setGeometry(std::max(0, width() - caption.width()), (row - caption.height()) / 2,
                              caption.width(), caption.height());
    }

    bool placedStacked_ = false;
    std::optional<bool> showsGap_;
    std::vector<std::pair<std::string, AdaptiveColor>> legendPairs_;
    std::vector<LegendItem*> legend_;
    DropdownText* gapNote_ = nullptr;
    DropdownText* caption_ = nullptr;
};

HistoryCardContent HistoryCardContent::from(const HistoryFeed& feed, HistoryRangeBinding range,
                                            std::vector<std::pair<std::string, AdaptiveColor>> legend) {
    // These values follow the member order of `HistoryCardContent` (range, live window, legend,
    // gaps, long range, long chart), so reordering the struct's members would misassign them.
    return {std::move(range), feed.liveWindow, std::move(legend),
            feed.hasGaps,     feed.longRange,  feed.longChart};
}

HistoryCard::HistoryCard(HistoryCardContent content, QWidget* chart, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    selector_ = new RangeSelector({content.range, content.liveWindow, content.longRange});
    card_ = new Card(LabelText::key("History"), selector_, this);
    // `card_` was created with this widget as parent; this layout holds it as the widget's only
    // child.
    new SingleChildLayout(this, card_);
    chart_ = chart;
    auto* area = new ChartArea(chart, card_);
    chartArea_ = area;
    // The label's pointer is kept for `emptyNote`, and `emptyNoteText` tests its parent note for
    // visibility.
    emptyNote_ = area->note()->text();
    card_->addContent(area);
    footer_ = new HistoryCardFooter(card_);
    card_->addContent(footer_);
    // Running `setContent` once here makes selector, footer and note match the initial content
    // before the first redraw.
    setContent(std::move(content));
}

void HistoryCard::setContent(HistoryCardContent content) {
    content_ = std::move(content);
    selector_->setSelection({content_.range, content_.liveWindow, content_.longRange});
    // Without a bound getter, the caption is made for the hour range.
    const HistoryRange range = content_.range.get ? content_.range.get() : HistoryRange::hour;
    // A selected long chart decides the gap note; otherwise the in-memory feed's flag does.
    const bool showsGap = content_.longChart ? content_.longChart->hasGaps() : content_.hasGaps;
    const std::string caption =
        content_.longChart ? content_.longChart->footer() : historyCaption(range, content_.liveWindow);
    footer_->setContent(content_.legend, showsGap, caption);
    // The cast holds because `chartArea_` is only ever set to the `ChartArea` made in the
    // constructor.
    static_cast<ChartArea*>(chartArea_)
        ->setNote(content_.longChart ? content_.longChart->emptyText() : std::nullopt);
}

std::optional<std::string> HistoryCard::emptyNoteText() const {
    // The label itself is never hidden; only the note around it is. `isHidden` reflects that
    // explicit hide even before the card is first shown.
    if (emptyNote_->parentWidget()->isHidden()) return std::nullopt;
    return emptyNote_->text();
}

std::vector<LegendItem*> HistoryCard::legendItems() const { return footer_->legend(); }
DropdownText* HistoryCard::gapNote() const noexcept { return footer_->gapNote(); }
DropdownText* HistoryCard::caption() const noexcept { return footer_->caption(); }
bool HistoryCard::footerIsStacked() const noexcept { return footer_->isStacked(); }

void HistoryCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The note is re-centred on resize too, in addition to the area's own layout pass.
    placeEmptyNote();
}

void HistoryCard::placeEmptyNote() { static_cast<ChartArea*>(chartArea_)->place(); }

}  // namespace varnel
