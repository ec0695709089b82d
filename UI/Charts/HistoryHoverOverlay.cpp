/*
 * Lays out and paints the pointer read-out over a history chart's plot. `draw` finds the hit under
 * the pointer's x, then paints three things in order: the marker, the value dots (line charts
 * only) and the read-out box. Each of these comes from its own const method that reads only the
 * overlay's layer lists and scale, so it can be computed without a canvas. Every rectangle is
 * built in plot points, and `draw` translates the canvas to the plot's origin before painting.
 * `HistoryHoverState` keeps the pointer x and compares hits, so the chart is redrawn only when the
 * hit changes.
 */
#include "UI/Charts/HistoryHoverOverlay.h"

#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Charts/HistoryShapes.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// The platform's primary label colour: near-black on light, near-white on dark.
constexpr AdaptiveColor primaryText = AdaptiveColor::of(Color::black(0.85), Color::white(0.85));

// Read-out box metrics in points: circle diameter, gap after a circle, gap between single-line
// items, gap between stacked rows, inner padding, and the box's distance below the plot's top.
constexpr double circleSize = 6;
constexpr double circleGap = 3;
constexpr double itemGap = 6;
constexpr double rowGap = 2;
constexpr double padX = 6;
constexpr double padY = 3;
constexpr double topSpace = 2;

// Scales the colour's own alpha instead of replacing it. Example: primary text at alpha 0.85 with
// opacity 0.3 gives alpha 0.255.
Color hoverFaded(Color color, double opacity) { return color.withAlpha(color.alpha * opacity); }

// Gives the value alone, or "value · max peak" when the entry carries a peak. The two placeholders
// are substituted one after the other into the translated format.
std::string entryText(const HistoryReadout::Entry& entry) {
    if (!entry.peak) return entry.mean;
    return substituted(
        substituted(tr("%1$@ · max %2$@", "%1$@ · max %2$@", "Hover read-out: a value and its peak"), "%1$@",
                    entry.mean),
        "%2$@", *entry.peak);
}

}  // namespace

// Upright layers come first and mirrored ones after. `referenceLayer` keeps the first of equal
// lengths, so this order decides the reference when lengths tie.
std::vector<HistoryLayer> HistoryHoverOverlay::allLayers() const {
    std::vector<HistoryLayer> all = layers;
    all.insert(all.end(), mirrored.begin(), mirrored.end());
    return all;
}

// With nothing mirrored, the upright list is passed directly, which avoids the copy `allLayers`
// makes. Appending no layers would give the same hit.
std::optional<HistoryHit> HistoryHoverOverlay::hit(double x, double width) const {
    if (mirrored.empty()) return HistoryHit::locate(layers, steps, x, width);
    return HistoryHit::locate(allLayers(), steps, x, width);
}

// A bars layer in either list makes this a column chart. That switches the marker from a line to a
// band and turns off the dots.
bool HistoryHoverOverlay::isLineChart() const noexcept {
    auto bars = [](const HistoryLayer& l) { return l.style == HistoryLayer::Style::bars; };
    return std::none_of(layers.begin(), layers.end(), bars) &&
           std::none_of(mirrored.begin(), mirrored.end(), bars);
}

HistoryHoverOverlay::Marker HistoryHoverOverlay::marker(const HistoryHit& hit, double width,
                                                        double height) const {
    // Line chart: a 1-point line centred on hit.x over the full height, with radius 0.5 and
    // opacity 0.3.
    if (isLineChart()) return {{hit.x - 0.5, 0, 1, height}, 0.5, 0.3};
    // The reference comes from the upright list only when nothing is mirrored. Otherwise it comes
    // from the combined list, which is kept in `all` so the pointer stays valid until return.
    const HistoryLayer* reference = mirrored.empty() ? referenceLayer(layers) : nullptr;
    std::vector<HistoryLayer> all;
    if (!reference) {
        all = allLayers();
        reference = referenceLayer(all);
    }
    // The slot width s is the plot width over the reference's aligned column count. An unaligned
    // layer (columns 0) uses its value count instead, and with no reference s is the whole width.
    std::size_t columns = reference ? reference->columns : 0;
    if (columns == 0 && reference) columns = reference->values.size();
    const double s = columns > 0 ? width / static_cast<double>(columns) : width;
    // The band follows the drawn column width: s minus the larger of a quarter of s and 0.75,
    // capped at 6 and at least 0.5, then widened by one s per extra column of a step range.
    // Example: width 300 over 60 columns gives s = 5 and inner = 3.75. A 3-column hit gives h =
    // 13.75, a rect from hit.x − 8.875 that is 17.75 wide, and radius min(7.875, 3) = 3.
    const double inner = s - std::max(0.25 * s, 0.75);
    const double h = (inner >= 6 ? 6 : std::max(inner, 0.5)) + s * (hit.columns - 1);
    return {{hit.x - (h / 2 + 2), 0, h + 4, height}, std::min(h / 2 + 1, 3.0), 0.22};
}

std::vector<HistoryHoverOverlay::Dot> HistoryHoverOverlay::dots(const HistoryHit& hit, double,
                                                                double height) const {
    std::vector<Dot> result;
    // Only ordinary hits on line charts get dots, and only upright layers are iterated.
    if (!isLineChart() || hit.isGap || layers.empty()) return result;
    const auto stacks = HistoryLayer::stacks(layers);
    const HistoryLayer* reference = referenceLayer(layers);
    // With mirrored layers the upright plot takes the upper half, so y is measured down to the
    // mid-line.
    const double plot = mirrored.empty() ? height : height / 2;
    const long referenceCount = reference ? static_cast<long>(reference->values.size()) : 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& top = stacks[i].top;
        // `stacks` right-aligns every layer to the longest, so the hit index (counted in the
        // reference) is shifted by the difference between the stack's length and the reference's
        // length.
        const long index = hit.index + (static_cast<long>(top.size()) - referenceCount);
        if (index < 0 || index >= static_cast<long>(top.size())) continue;
        const double t = top[static_cast<std::size_t>(index)];
        if (!std::isfinite(t)) continue;
        // A fraction of 1 maps to y = 0 and a fraction of 0 to the bottom (or mid-line). The
        // 7-point dot is centred by subtracting 3.5 on both axes.
        const double fraction = HistoryScaleMapping{{0, 0, 1, 1}, upper, false}.fraction(t);
        result.push_back({{hit.x - 3.5, plot - fraction * plot - 3.5, 7, 7}, layers[i].color});
    }
    return result;
}

double HistoryHoverOverlay::readoutX(double boxWidth, const HistoryHit& hit, double width) noexcept {
    // Past the middle, the box ends 6 points left of the marker; otherwise it starts 6 points
    // right of it, pulled back to end at the plot's edge. Example: width 300, box 80. At hit.x
    // 100, min(106, 220) = 106; at hit.x 250, the left edge is 164.
    const double x = hit.x > width / 2 ? hit.x - 6 - boxWidth : std::min(hit.x + 6, width - boxWidth);
    return std::max(x, 0.0);  // a box wider than the plot starts at its left edge
}

HistoryHoverOverlay::Readout HistoryHoverOverlay::readout(const HistoryHit& hit, double width,
                                                          const TextMeasurer& measurer) const {
    // Rows and the time read the combined list, so mirrored layers get rows too.
    const std::vector<HistoryLayer> all = allLayers();
    const std::vector<HistoryReadout::Entry> rows = HistoryReadout::entries(all, hit, value);
    std::optional<std::string> timeText;
    if (const std::optional<Date> date = HistoryReadout::time(all, hit)) {
        timeText = HistoryReadout::timeText(*date, *referenceLayer(all), timeZone);
    }
    const FontSpec& font = VNFont::caption;
    const double line = measurer.lineHeight(font);

    Readout box;
    // Rows are stacked only when at least two rows exist and any of them carries a peak.
    // Everything else goes on one line.
    box.multiline =
        rows.size() >= 2 && std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.peak; });
    double contentWidth = 0;
    double contentHeight = 0;
    if (box.multiline) {
        double y = 0;
        for (const auto& row : rows) {
            const std::string text = entryText(row);
            // Each circle is centred vertically on its text line: (line − 6) / 2.
            box.circles.push_back({{0, y + (line - circleSize) / 2, circleSize, circleSize}, row.color});
            box.texts.push_back({text, {circleSize + circleGap, y}, false});
            contentWidth = std::max(contentWidth, circleSize + circleGap + measurer.advance(text, font));
            y += line + rowGap;
        }
        if (timeText) {
            box.texts.push_back({*timeText, {0, y}, true});
            contentWidth = std::max(contentWidth, measurer.advance(*timeText, font));
            y += line + rowGap;
        }
        // The gap after the last row is dropped.
        contentHeight = y - rowGap;
    } else {
        double x = 0;
        auto advanceBy = [&](double w) { x += w + itemGap; };
        // With no rows, only a secondary "Not measured" text is shown, followed by the time if
        // there is one.
        if (rows.empty()) {
            const std::string text =
                tr("Not measured", "Not measured", "Hover read-out: no value at this time");
            box.texts.push_back({text, {x, 0}, true});
            advanceBy(measurer.advance(text, font));
        }
        for (const auto& row : rows) {
            const double start = x;
            // A single row gets no circle, since circles only tell layers apart.
            if (rows.size() >= 2) {
                box.circles.push_back({{x, (line - circleSize) / 2, circleSize, circleSize}, row.color});
                x += circleSize + circleGap;
            }
            const std::string text = entryText(row);
            box.texts.push_back({text, {x, 0}, false});
            x += measurer.advance(text, font);
            // Adds the item gap after the row's text.
            advanceBy(0);
            (void)start;
        }
        if (timeText) {
            const std::string text =
                substituted(tr("· %@", "· %@", "Hover read-out: the time after the values"), "%@", *timeText);
            box.texts.push_back({text, {x, 0}, true});
            advanceBy(measurer.advance(text, font));
        }
        // The trailing item gap is removed, and the width is clamped at 0.
        contentWidth = std::max(x - itemGap, 0.0);
        contentHeight = line;
    }

    // Pieces were laid out from (0, 0) and are now shifted by the box's left edge plus padding.
    // Example: content 120 wide gives a box 132 wide, line + 6 high.
    const double boxWidth = contentWidth + 2 * padX;
    const double left = readoutX(boxWidth, hit, width);
    box.frame = {left, topSpace, boxWidth, contentHeight + 2 * padY};
    for (auto& circle : box.circles) {
        circle.rect.x += left + padX;
        circle.rect.y += topSpace + padY;
    }
    for (auto& text : box.texts) {
        text.topLeft.x += left + padX;
        text.topLeft.y += topSpace + padY;
    }
    return box;
}

void HistoryHoverOverlay::draw(Canvas& canvas, Rect plot, double x, AppearanceVariant appearance,
                               const TextMeasurer& measurer) const {
    const std::optional<HistoryHit> found = hit(x, plot.width);
    if (!found) return;
    // Save and translate, so that all plot-point geometry lands in the plot. `restore` at the end
    // undoes the translation and the colour changes.
    canvas.save();
    canvas.translate(plot.x, plot.y);

    const Marker m = marker(*found, plot.width, plot.height);
    canvas.setFillColor(hoverFaded(primaryText.resolve(appearance), m.opacity));
    canvas.fillPath(CanvasPath().addRoundedRect(m.rect, m.radius, m.radius));

    const Color background = VNColor::popoverBackground.resolve(appearance);
    // Each dot is a full circle in the popover background, then the layer colour inset by 1.5,
    // which leaves a 1.5-point ring.
    for (const Dot& dot : dots(*found, plot.width, plot.height)) {
        canvas.setFillColor(background);
        canvas.fillPath(CanvasPath().addEllipse(dot.rect));
        canvas.setFillColor(dot.color.resolve(appearance));
        canvas.fillPath(CanvasPath().addEllipse(dot.rect.insetBy(1.5)));
    }

    const Readout box = readout(*found, plot.width, measurer);
    canvas.setFillColor(background);
    canvas.fillPath(CanvasPath().addRoundedRect(box.frame, 6, 6));
    // The inset of 0.25 (half the 0.5 line) keeps the border stroke inside the frame, with its
    // radius reduced to match.
    canvas.resetStrokeState();
    canvas.setLineWidth(0.5);
    canvas.setStrokeColor(VNColor::cardStroke.resolve(appearance));
    canvas.strokePath(CanvasPath().addRoundedRect(box.frame.insetBy(0.25), 5.75, 5.75));
    for (const auto& circle : box.circles) {
        canvas.setFillColor(circle.color.resolve(appearance));
        canvas.fillPath(CanvasPath().addEllipse(circle.rect));
    }
    const Color primary = primaryText.resolve(appearance);
    const Color secondary = VNColor::textSecondary.resolve(appearance);
    for (const auto& text : box.texts) {
        canvas.drawText(text.text, text.topLeft, VNFont::caption, text.secondary ? secondary : primary);
    }
    canvas.restore();
}

// Returns true when the pointer leaves, enters, or moves to a different hit. A move within the
// same hit keeps the earlier pointer x and returns false.
bool HistoryHoverState::track(std::optional<double> x, const HistoryHoverOverlay& overlay, double width) {
    if (!x) {
        if (!pointer) return false;
        pointer.reset();
        return true;
    }
    if (!pointer) {
        pointer = x;
        return true;
    }
    if (overlay.hit(*pointer, width) == overlay.hit(*x, width)) return false;
    pointer = x;
    return true;
}

// A real pointer wins over a preview; the preview is a fraction of the width. Example: preview
// 0.5, width 300 gives 150.
std::optional<double> HistoryHoverState::shownX(std::optional<double> preview, double width) const noexcept {
    if (pointer) return pointer;
    if (preview) return width * *preview;
    return std::nullopt;
}

}  // namespace varnel
