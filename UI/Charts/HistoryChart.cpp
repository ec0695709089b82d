/*
 * Draws the history chart and works out what it needs: the axis top, floored copies of the layers,
 * the layout of plot, label column and time row, the label texts, the read-out and the
 * accessibility description. The constructor aligns both layer lists once. Every drawing and label
 * call recomputes upperBound from them, so a chart value caches no scale. draw runs grid, layers,
 * labels and then the read-out over them. drawSeries and draw's read-out step share drawOver,
 * which copies the layers through floored only when a fixed bottom is non-zero or a pointer is
 * shown. HistoryLayersView draws one list in one rectangle, upright or inverted.
 */
#include "UI/Charts/HistoryChart.h"

#include <algorithm>
#include <cmath>
#include "UI/Charts/HistoryShapes.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

using Style = HistoryLayer::Style;

// Scales only the alpha: a colour with alpha 0.8 faded by 0.6 keeps its components and gets alpha
// 0.48.
Color faded(Color color, double opacity) { return color.withAlpha(color.alpha * opacity); }

// Raises `c` to every line value and every running sum of area and bars values of `layers`, index by
// index with the layers right-aligned; a NaN poisons the sum of its index from there on.
void raiseByStacks(const std::vector<HistoryLayer>& layers, double& c) {
    // n is the longest layer's length, and shorter layers start later, so index i of a layer with
    // m values is m + i − n. Example: with n = 5 and m = 3, i = 2 reads value 0 and i = 1 is
    // skipped.
    std::size_t n = 0;
    for (const HistoryLayer& layer : layers)
        n = std::max(n, layer.values.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The sum restarts at each index and adds area and bars values in list order, so every
        // partial stack top is checked, not just the total; lines never add to it.
        double sum = 0;
        for (const HistoryLayer& layer : layers) {
            const std::size_t m = layer.values.size();
            if (m + i < n) continue;  // this layer has no value at index i
            const double v = layer.values[m + i - n];
            if (layer.style == Style::line) {
                if (std::isfinite(v) && v > c) c = v;
                continue;
            }
            // Once v is NaN or infinite, sum stays non-finite for the rest of this index, and the
            // check below skips every later partial sum.
            sum += v;
            if (std::isfinite(sum) && sum > c) c = sum;
        }
    }
}

// With exactly one column layer in the list, its maxima raise `c` too.
void raiseByPeaks(const std::vector<HistoryLayer>& layers, double& c) {
    // Only bars layers are counted; line and area layers do not decide whether peaks count.
    const HistoryLayer* only = nullptr;
    int count = 0;
    for (const HistoryLayer& layer : layers) {
        if (layer.style != Style::bars) continue;
        only = &layer;
        ++count;
    }
    // With two or more bars layers the maxima are ignored, just as draw marks peaks only when
    // barsCount is 1.
    if (count != 1) return;
    for (double m : only->maxima) {
        if (std::isfinite(m) && m > c) c = m;
    }
}

// The fixed range's bottom, or 0 for an automatic scale; callers also treat a non-finite bottom as
// 0.
double baseOf(const ChartScale& scale) {
    if (const auto* fixed = std::get_if<ChartScale::Fixed>(&scale.value())) return fixed->bottom;
    return 0;
}

}  // namespace

void HistoryLayersView::draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    // stacks is index-aligned with layers and gives each layer its top and optional bottom; one
    // positions list is shared by every shape of this list.
    const std::vector<HistoryLayer::Stack> stacks = HistoryLayer::stacks(layers);
    const std::vector<double>& positions = HistoryLayer::widestPositions(layers);
    // The last bars layer is flagged in its shape, and barsCount gates the peak marks below.
    std::optional<std::size_t> lastBars;
    std::size_t barsCount = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].style == Style::bars) {
            lastBars = i;
            ++barsCount;
        }
    }
    // save and restore bracket the stroke and fill settings each layer changes, so the caller's
    // state comes back unchanged.
    canvas.save();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const HistoryLayer& layer = layers[i];
        const HistoryLayer::Stack& stack = stacks[i];
        const Color color = layer.color.resolve(appearance);
        if (layer.style == Style::line) {
            // A line draws only its stack top, as an edge with no bottom.
            const HistoryPartShape shape{stack.top, nullptr,  positions,
                                         upper,     inverted, HistoryPartShape::Part::edge};
            // Every stroke setting is set again for each line, so nothing left by an earlier layer
            // or call leaks into it.
            canvas.setStrokeColor(color);
            canvas.setLineWidth(lineWidth);
            canvas.setLineCap(LineCap::round);
            canvas.setLineJoin(LineJoin::round);
            canvas.setMiterLimit(10);
            canvas.setLineDash({});
            canvas.strokePath(shape.path(rect));
            continue;
        }
        // Columns fill between the stack's top and its bottom, or from the baseline when the layer
        // has no bottom.
        const HistoryPartShape shape{stack.top, stack.bottom ? &*stack.bottom : nullptr, positions,    upper,
                                     inverted,  HistoryPartShape::Part::columns,         lastBars == i};
        const CanvasPath columns = shape.path(rect);
        // From the full colour at the outer edge to 0.6 of it at the baseline.
        const Point outer{rect.x, inverted ? rect.maxY() : rect.y};
        const Point base{rect.x, inverted ? rect.y : rect.maxY()};
        if (!columns.isEmpty()) canvas.fillPathWithGradient(columns, outer, color, base, faded(color, 0.6));
        // Peaks are marked only for the single bars layer of the list, with no stack under it, at
        // least one column and peaks present; they fill at 0.32 of the colour's alpha.
        if (layer.columns >= 1 && !stack.bottom && barsCount == 1 && layer.hasPeaks()) {
            const CanvasPath peaks = HistoryPeakShape{stack.top, layer.maxima, upper, inverted}.path(rect);
            if (!peaks.isEmpty()) {
                canvas.setFillColor(faded(color, 0.32));
                canvas.fillPath(peaks);
            }
        }
    }
    canvas.restore();
}

HistoryChart::HistoryChart(std::vector<HistoryLayer> layers, std::vector<HistoryLayer> mirrored,
                           ChartScale scale, double height, Format label, std::optional<TimeAxis> timeAxis,
                           std::vector<std::string> seriesNames, Format valueLabel, std::string timeZone,
                           std::vector<IndexRange> steps)
    : scale_(scale),
      height_(height),
      label_(std::move(label)),
      timeAxis_(std::move(timeAxis)),
      seriesNames_(std::move(seriesNames)),
      valueLabel_(std::move(valueLabel)),
      timeZone_(std::move(timeZone)),
      steps_(std::move(steps)) {
    // Both lists go through asColumns and are aligned together, so upright and mirrored layers
    // share one grid from here on.
    HistoryLayer::Aligned aligned = HistoryLayer::aligned(HistoryLayer::asColumns(std::move(layers)),
                                                          HistoryLayer::asColumns(std::move(mirrored)));
    layers_ = std::move(aligned.layers);
    mirrored_ = std::move(aligned.mirrored);
}

double HistoryChart::upperBound(const std::vector<HistoryLayer>& layers,
                                const std::vector<HistoryLayer>& mirrored, const ChartScale& scale) {
    // A fixed scale returns its top as it is, without niceTop. An automatic one starts at leastTop
    // and is raised by every value, sum and peak. Example: leastTop 1 and areas 2 and 3 at one
    // index give c = 5 before niceTop.
    if (const auto* fixed = std::get_if<ChartScale::Fixed>(&scale.value())) return fixed->top;
    double c = std::get<ChartScale::Automatic>(scale.value()).leastTop;
    raiseByStacks(layers, c);
    // Mirrored layers are drawn stacked as well, so their sums count too (for a single mirrored layer
    // that is each of its values).
    raiseByStacks(mirrored, c);
    raiseByPeaks(layers, c);
    raiseByPeaks(mirrored, c);
    return ChartScale::niceTop(c);
}

HistoryChart::Floored HistoryChart::floored(double top) const {
    const double base = baseOf(scale_);
    // The read-out uses valueLabel_ when it is set and falls back to label_.
    Format readout = valueLabel_ ? valueLabel_ : label_;
    // For a bottom of 0 or not finite, the layers and top come back as they are.
    if (base == 0 || !std::isfinite(base)) return {layers_, mirrored_, top, std::move(readout)};
    Floored result;
    result.layers.reserve(layers_.size());
    // Each layer moves down by base so the bottom sits at 0, and the label adds base back.
    // Example: on a fixed 20…100 scale, 60 becomes 40 on a top of 80, and the read-out formats 40
    // + 20 = 60.
    for (const HistoryLayer& layer : layers_)
        result.layers.push_back(layer.shifted(-base));
    for (const HistoryLayer& layer : mirrored_)
        result.mirrored.push_back(layer.shifted(-base));
    result.top = top - base;
    result.label = [readout = std::move(readout), base](double v) { return readout(v + base); };
    return result;
}

HistoryChart::Layout HistoryChart::layout(Rect bounds, const TextMeasurer& measurer) const {
    // The plot gets what the label column and gap leave, never below 0, and its height is the
    // chart's own height, not the bounds'. Example: bounds 300 wide give a plot 236 wide and
    // labels at x + 242.
    const double plotWidth = std::max(bounds.width - labelColumnWidth - labelGap, 0.0);
    Layout result;
    result.plot = {bounds.x, bounds.y, plotWidth, height_};
    // The label column starts labelOverhang above the plot and is 2 × labelOverhang taller, so the
    // first and last labels can extend past the plot's edges.
    result.labelColumn = {result.plot.maxX() + labelGap, bounds.y - labelOverhang, labelColumnWidth,
                          height_ + 2 * labelOverhang};
    if (timeAxis_) {
        result.timeRow =
            Rect{bounds.x, result.plot.maxY() + rowSpacing, plotWidth, measurer.lineHeight(VNFont::caption)};
    }
    return result;
}

double HistoryChart::totalHeight(const TextMeasurer& measurer) const {
    // Matches layout: the plot height, plus rowSpacing and one caption line when there is a time
    // axis.
    return height_ + (timeAxis_ ? rowSpacing + measurer.lineHeight(VNFont::caption) : 0);
}

std::vector<std::string> HistoryChart::labelTexts() const {
    const double top = upperBound(layers_, mirrored_, scale_);
    // With mirrored layers the middle line is the shared baseline, so the labels read top, 0, top
    // for the two halves.
    if (!mirrored_.empty()) return {label_(top), label_(0), label_(top)};
    // Otherwise the labels are the top, the midpoint and the bottom: a fixed 20…100 scale gives
    // 100, 60 and 20.
    const double base = std::isfinite(baseOf(scale_)) ? baseOf(scale_) : 0;
    return {label_(top), label_(base + (top - base) * 0.5), label_(base)};
}

HistoryHoverOverlay HistoryChart::overlay() const {
    Floored f = floored(upperBound(layers_, mirrored_, scale_));
    return {std::move(f.layers), std::move(f.mirrored), f.top, std::move(f.label), timeZone_, steps_};
}

HistoryChartDescriptor HistoryChart::descriptor() const {
    Floored f = floored(upperBound(layers_, mirrored_, scale_));
    std::vector<HistoryLayer> all = std::move(f.layers);
    // Mirrored layers go after the upright ones, so seriesNames index upright layers first, then
    // mirrored.
    all.insert(all.end(), f.mirrored.begin(), f.mirrored.end());
    return {std::move(all), seriesNames_, f.top, std::move(f.label), timeZone_};
}

bool HistoryChart::drawsAs(const HistoryChart& other) const {
    // labelTexts are compared because two Format functions cannot be compared, but the texts they
    // produce can.
    return height_ == other.height_ && scale_ == other.scale_ && timeAxis_ == other.timeAxis_ &&
           layers_ == other.layers_ && mirrored_ == other.mirrored_ && labelTexts() == other.labelTexts();
}

void HistoryChart::drawGrid(Canvas& canvas, Rect plot, AppearanceVariant appearance) const {
    canvas.save();
    // resetStrokeState clears settings left by earlier drawing; the second path is stroked dashed
    // 2 on, 3 off only when dashesMiddleLine holds.
    canvas.resetStrokeState();
    canvas.setStrokeColor(VNColor::grid.resolve(appearance));
    canvas.strokePath(GridShape{false}.path(plot));
    if (dashesMiddleLine()) canvas.setLineDash({2, 3});
    canvas.strokePath(GridShape{true}.path(plot));
    canvas.restore();
}

void HistoryChart::draw(Canvas& canvas, Rect bounds, AppearanceVariant appearance,
                        const TextMeasurer& measurer, std::optional<double> hoverX) const {
    // The read-out is drawn last so it sits over the grid, the layers and the labels.
    drawGrid(canvas, layout(bounds, measurer).plot, appearance);
    drawSeries(canvas, bounds, appearance, measurer, std::nullopt);
    drawLabels(canvas, bounds, appearance, measurer);
    if (hoverX) drawOver(canvas, bounds, appearance, measurer, hoverX, false);
}

void HistoryChart::drawLabels(Canvas& canvas, Rect bounds, AppearanceVariant appearance,
                              const TextMeasurer& measurer) const {
    const Layout parts = layout(bounds, measurer);
    const FontSpec& font = VNFont::caption;
    const Color tertiary = VNColor::textTertiary.resolve(appearance);
    const double line = measurer.lineHeight(font);
    const std::vector<std::string> labels = labelTexts();
    const Rect column = parts.labelColumn;
    const double tops[] = {column.y, column.y + (column.height - line) / 2, column.maxY() - line};
    canvas.save();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        canvas.drawText(labels[i], Rect{column.x, tops[i], column.width, line}, font, tertiary,
                        TextAlignment::left);
    }
    if (parts.timeRow && timeAxis_) {
        canvas.drawText(timeAxis_->start, *parts.timeRow, font, tertiary, TextAlignment::left);
        canvas.drawText(timeAxis_->end, *parts.timeRow, font, tertiary, TextAlignment::right);
    }
    canvas.restore();
}

void HistoryChart::drawSeries(Canvas& canvas, Rect bounds, AppearanceVariant appearance,
                              const TextMeasurer& measurer, std::optional<double> hoverX) const {
    drawOver(canvas, bounds, appearance, measurer, hoverX, true);
}

void HistoryChart::drawOver(Canvas& canvas, Rect bounds, AppearanceVariant appearance,
                            const TextMeasurer& measurer, std::optional<double> hoverX, bool layers) const {
    const Rect plot = layout(bounds, measurer).plot;
    const double upper = upperBound(layers_, mirrored_, scale_);
    // Without a bottom to take off, the layers are drawn as they are, uncopied.
    const double base = baseOf(scale_);
    std::optional<Floored> shifted;
    // A copy is made for a non-zero finite bottom, and whenever there is a pointer, because the
    // read-out needs the floored layers and label format.
    if ((base != 0 && std::isfinite(base)) || hoverX) shifted = floored(upper);
    const std::vector<HistoryLayer>& shown = shifted ? shifted->layers : layers_;
    const std::vector<HistoryLayer>& shownMirrored = shifted ? shifted->mirrored : mirrored_;
    const double top = shifted ? shifted->top : upper;

    canvas.save();
    canvas.resetStrokeState();
    // The state the grid leaves behind it.
    canvas.setStrokeColor(VNColor::grid.resolve(appearance));

    // Without mirrored layers the upright view fills the plot. With them the plot splits in
    // halves, upright growing up to the middle and mirrored growing down from it, both on one top
    // so their scales match.
    if (layers && mirrored_.empty()) {
        HistoryLayersView{shown, top, false, 1.5}.draw(canvas, plot, appearance);
    } else if (layers) {
        const double half = plot.height / 2;
        HistoryLayersView{shown, top, false, 1.5}.draw(canvas, {plot.x, plot.y, plot.width, half},
                                                       appearance);
        HistoryLayersView{shownMirrored, top, true, 1.5}.draw(
            canvas, {plot.x, plot.y + half, plot.width, half}, appearance);
    }

    if (hoverX) {
        // shifted is always set here, because hoverX forces floored above.
        HistoryHoverOverlay{shifted->layers, shifted->mirrored, shifted->top,
                            shifted->label,  timeZone_,         steps_}
            .draw(canvas, plot, *hoverX, appearance, measurer);
    }
    canvas.restore();
}

}  // namespace varnel
