/*
 * Canvas widgets for the dropdown cards: a ring gauge with centred text, CPU core columns, a
 * composition bar, a battery glyph, and a box of metric rows. Most setters compare the new content
 * with what is drawn, return early when nothing visible would change, and otherwise store it and
 * call update(). The ring and the columns keep their unchanging track in a KeptPicture given as
 * the backdrop, and draw paints that track itself only when no backdrop can be made. unseenMove
 * lets the ring and the bar ignore moves smaller than an eighth of a device pixel.
 */
#include "UI/Qt/Dropdown/CardGraphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include "UI/Charts/BatteryGlyph.h"
#include "UI/Charts/CoreColumns.h"
#include "UI/Charts/RingFigure.h"
#include "UI/Charts/RingGauge.h"
#include "UI/Dropdown/CPUCoresContent.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Dropdown/RingFigureSizes.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr double cardGraphicsRowSpacing = 4;
constexpr double glyphSymbolSize = 18;

// The colour is taken by value, so only the copy's four variants are scaled: an alpha of 0.8 at
// opacity 0.5 becomes 0.4.
AdaptiveColor faded(AdaptiveColor color, double opacity) {
    for (Color* part : {&color.light, &color.dark, &color.increasedLight, &color.increasedDark}) {
        part->alpha *= opacity;
    }
    return color;
}

}  // namespace

CardRing::CardRing(FigureKind kind, QWidget* parent) : CanvasWidget(parent), kind_(kind) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The move is scaled to device pixels by span and scale: 0.500 to 0.501 over 100 points at scale 2
// is 0.2 pixels, which is seen. A non-finite value on either side always counts as seen.
bool unseenMove(double before, double after, double span, double scale) noexcept {
    constexpr double eighthOfAPixel = 0.125;
    return std::isfinite(before) && std::isfinite(after) &&
           std::fabs(after - before) * span * scale < eighthOfAPixel;
}

void CardRing::setContent(Content content) {
    // A new value whose arc ends where the drawn one does, to an eighth of a device pixel, keeps
    // the drawn arc; the arc only appears or goes away on a repaint.
    const RingArcs drawn{content_.value}, next{content.value};
    // This is the length of the arc's centre line: radius (side − lineWidth) / 2 over the swept
    // 360 − gap degrees, in radians.
    const double arcLength = (side - lineWidth) / 2 * (360 - gap) * std::numbers::pi / 180;
    // A move that makes the value arc appear or vanish is never held back. Taking the drawn value
    // lets the equality test below return early when nothing else changed.
    if (content.value != content_.value && drawn.valueArc().has_value() == next.valueArc().has_value() &&
        unseenMove(drawn.clampedValue(), next.clampedValue(), arcLength, devicePixelRatioF()))
        content.value = content_.value;
    if (content == content_) return;
    content_ = std::move(content);
    // The unit follows the figure with no space between them.
    setAccessibleName(
        QString::fromStdString(content_.word + " " + content_.figure + content_.unit.value_or("")));
    update();
}

namespace {
// A side-by-side square centred in the box; its offsets go negative when the box is smaller than
// the ring.
Rect ringRect(Size size) {
    return {(size.width - CardRing::side) / 2, (size.height - CardRing::side) / 2, CardRing::side,
            CardRing::side};
}
}  // namespace

const Bitmap* CardRing::backdrop(Size size, double scale, AppearanceVariant appearance) const {
    // A new value redraws the value arc and the figures over the track drawn once.
    return track_.get(size, scale, appearance, [&](Canvas& canvas) {
        // The track alone, drawn at value 0 in the current colour.
        RingArcs{0, content_.color, lineWidth, gap}.drawTrack(canvas, ringRect(size), appearance);
    });
}

void CardRing::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const TextMeasurer& measurer = widgetMeasurer();
    const Rect ring = ringRect(size);
    const RingArcs arcs{content_.value, content_.color, lineWidth, gap};
    // A null backdrop means no kept picture could be made, so the track is painted here under the
    // value arc.
    if (backdrop(size, paintScale(), appearance) == nullptr) arcs.drawTrack(canvas, ring, appearance);
    arcs.drawValue(canvas, ring, appearance);

    const double figureSize =
        kind_ == FigureKind::decimal ? ringDecimalFigureSize(measurer) : ringPercentFigureSize(measurer);
    const RingFigureText figure{content_.figure, content_.unit, RingFigure(figureSize), content_.figureColor};
    const double wordHeight = measurer.lineHeight(VNFont::ringWord);
    const double figureHeight = figure.size(measurer).height;
    const double captionHeight = content_.caption ? measurer.lineHeight(VNFont::caption) : 0;
    // Word, figure and optional caption are centred as one block in the ring: with side 80, a
    // 12-point word, a 24-point figure and no caption, the block starts 22 below the ring's top.
    double top = ring.y + (side - wordHeight - figureHeight - captionHeight) / 2;
    // Each call moves top down by its line, so the lines must be drawn top to bottom.
    const auto centred = [&](const std::string& text, const FontSpec& font, AdaptiveColor color) {
        const double width = measurer.advance(text, font);
        canvas.drawText(text, Point{ring.x + (side - width) / 2, top}, font, color.resolve(appearance));
        top += measurer.lineHeight(font);
    };
    centred(content_.word, VNFont::ringWord, VNColor::textSecondary);
    figure.draw(canvas, Rect{ring.x, top, side, figureHeight}, appearance, measurer);
    top += figureHeight;
    if (content_.caption) centred(*content_.caption, VNFont::caption, content_.captionColor);
}

CoreColumnsView::CoreColumnsView(QWidget* parent) : CanvasWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CoreColumnsView::setCores(std::vector<CoreLoad> cores) {
    if (cores == cores_) return;
    // The four-iterator std::equal is false on a different core count; it compares only levels,
    // and it must run before cores_ is replaced.
    const bool sameColumns =
        std::equal(cores.begin(), cores.end(), cores_.begin(), cores_.end(),
                   [](const CoreLoad& a, const CoreLoad& b) { return a.level == b.level; });
    cores_ = std::move(cores);
    if (sameColumns) {
        // New loads of the same cores: no layout, and only the columns are drawn again.
        const Rect columns = columnsRect(width());
        // The rectangle is widened to whole pixels past the fractional edges: columns from x 10.4
        // and 50.2 wide repaint from 9, 54 wide.
        update(QRect(static_cast<int>(std::floor(columns.x)) - 1, 0,
                     static_cast<int>(std::ceil(columns.width)) + 3, height()));
        return;
    }
    // Different columns change the track picture and sizeHint, so the picture is dropped, the
    // layout is asked again and everything is repainted.
    tracks_.forget();
    updateGeometry();
    update();
}

Rect CoreColumnsView::columnsRect(double width) const {
    const double columns =
        CoreColumns::width(cores_, CPUCoresContent::columnWidth, CPUCoresContent::columnSpacing);
    // Centred across the given width, from the top, at the fixed columns height.
    return {(width - columns) / 2, 0, columns, CPUCoresContent::columnsHeight};
}

const Bitmap* CoreColumnsView::backdrop(Size size, double scale, AppearanceVariant appearance) const {
    return tracks_.get(size, scale, appearance, [&](Canvas& canvas) {
        const CoreColumns columns{cores_, &VNColor::coreLevel, CPUCoresContent::columnWidth,
                                  CPUCoresContent::columnSpacing};
        columns.drawTracks(canvas, columnsRect(size.width), appearance);
    });
}

QSize CoreColumnsView::sizeHint() const {
    const double width =
        CoreColumns::width(cores_, CPUCoresContent::columnWidth, CPUCoresContent::columnSpacing);
    // The width is rounded up so the columns never get less room than they need.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(CPUCoresContent::columnsHeight)};
}

void CoreColumnsView::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const CoreColumns columns{cores_, &VNColor::coreLevel, CPUCoresContent::columnWidth,
                              CPUCoresContent::columnSpacing};
    const Rect rect = columnsRect(size.width);
    if (backdrop(size, paintScale(), appearance) == nullptr) columns.drawTracks(canvas, rect, appearance);
    columns.drawFills(canvas, rect, appearance);
}

CompositionBarView::CompositionBarView(QWidget* parent) : CanvasWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CompositionBarView::setBar(CompositionBar bar) {
    // Only the segments and the total are compared here.
    if (bar.segments == bar_.segments && bar.total == bar_.total) return;
    // The drawn bar_ is kept on an unseen change, so later values are still measured against what
    // is on screen and small moves add up until one shows.
    if (unseenChange(bar)) return;
    bar_ = std::move(bar);
    update();
}

bool CompositionBarView::unseenChange(const CompositionBar& next) const {
    // The same slices in the same colours, each shown or hidden as drawn, none of whose edges moves
    // by an eighth of a device pixel: the drawn bar stays.
    if (next.segments.size() != bar_.segments.size()) return false;
    // Measured at the widest a bar in the dropdown can be, so that a move unseen now stays unseen
    // after a resize.
    const double span = std::max<double>(width(), PopoverRootRules::popoverWidth);
    const double scale = devicePixelRatioF();
    // Both bars are cut into slices the same way, so slices line up with segments by index.
    const std::vector<SliceShape> drawn = bar_.slices(), slices = next.slices();
    const Rect box{0, 0, span, static_cast<double>(height())};
    for (std::size_t i = 0; i < slices.size(); ++i) {
        // Ids and colours are compared by position, and each slice's two edges are tested on their
        // own.
        if (next.segments[i].id != bar_.segments[i].id || next.segments[i].color != bar_.segments[i].color ||
            slices[i].rect(box).has_value() != drawn[i].rect(box).has_value() ||
            !unseenMove(drawn[i].start, slices[i].start, span, scale) ||
            !unseenMove(drawn[i].start + drawn[i].width, slices[i].start + slices[i].width, span, scale))
            return false;
    }
    return true;
}

void CompositionBarView::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    // The bar has no backdrop and is drawn whole on every paint.
    bar_.draw(canvas, Rect{0, 0, size.width, size.height}, appearance);
}

BatteryGlyphView::BatteryGlyphView(QWidget* parent) : CanvasWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BatteryGlyphView::set(double level, BatteryState state, AdaptiveColor fill, double opacity) {
    // Exact comparison: any change at all repaints.
    if (level == level_ && state == state_ && fill == fill_ && opacity == opacity_) return;
    level_ = level;
    state_ = state;
    fill_ = fill;
    opacity_ = opacity;
    update();
}

void BatteryGlyphView::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    // The fill and the outline are faded by the same opacity.
    const BatteryGlyph glyph{level_, state_, faded(fill_, opacity_), faded(primaryText, opacity_),
                             glyphSymbolSize};
    glyph.draw(canvas, Point{0, 0}, size, appearance);
}

MetricRowsBox::MetricRowsBox(QWidget* parent) : QWidget(parent) {
    auto* column = StackBox::column(cardGraphicsRowSpacing, this);
    // The column starts with only the spacer; setRows replaces it.
    column->addSpacer(0);  // fills the width it is given
}

void MetricRowsBox::setRows(const std::vector<MetricRowContent>& rows) {
    // Same count, labels and swatches in order: the rows are kept and only their values and help
    // texts change.
    const bool sameShape =
        rows.size() == shown_.size() &&
        std::equal(rows.begin(), rows.end(), shown_.begin(),
                   [](const auto& a, const auto& b) { return a.label == b.label && a.swatch == b.swatch; });
    if (!sameShape) {
        for (MetricRow* row : rows_)
            delete row;
        rows_.clear();
        // This relies on the constructor having made the StackBox column the layout.
        auto* column = static_cast<StackBox*>(layout());
        // Drop the old spacer; the rows come first, the spacer last.
        while (column->count() > 0)
            delete column->takeAt(0);
        for (const auto& content : rows) {
            auto* row =
                new MetricRow(LabelText::verbatim(content.label), content.value, content.swatch, this);
            column->addWidget(row);
            row->show();
            rows_.push_back(row);
        }
        column->addSpacer(0);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Values are set on every call, even when nothing else changed.
        rows_[i]->setValue(rows[i].value);
        // Setting a help text is sent to the row and the filters watching it as a change even when
        // it is the same: only a new one is set.
        if (sameShape && rows[i].help == shown_[i].help) continue;
        // No help text gives an empty string, which clears both the tooltip and the description.
        const QString help = rows[i].help ? QString::fromStdString(*rows[i].help) : QString();
        rows_[i]->setToolTip(help);
        rows_[i]->setAccessibleDescription(help);
    }
    // The whole content, values and help included, is kept for the next comparison.
    shown_ = rows;
    // New rows ask for a new size; a row's new figure asks through its own layout.
    if (!sameShape) updateGeometry();
}

}  // namespace varnel
