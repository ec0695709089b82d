/*
 * Measures and draws menu bar pictures from snapshots of bar parts. `size` sums fixed or
 * text-measured part widths, the gaps between parts and the update dot. `renderInto` sizes a
 * bitmap from that, clears or replaces the target, and `drawPicture` walks the parts left to
 * right, sending each to its drawer at its measured width. Text widths and symbol bitmaps are
 * cached by key, and the drawers share the scratch path (`path()` starts it, `path_` holds it) and
 * the `ys_`, `total_` and `next_` buffers, so calls must not overlap. `sameBarShape` compares two
 * part lists only on the fields that set their geometry.
 */
#include "UI/MenuBar/MenuBarRenderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include "UI/Charts/BatteryGlyph.h"
#include "UI/MenuBar/UpdateBadge.h"

namespace varnel {

namespace {

// The ring's track runs clockwise on screen from 130° (lower left) over the top to 410° (lower right):
// open over 80° at the bottom.
constexpr double ringStart = 2.2689280275926285;  // 130°
// The track ends a full 280° after its start; ringSweep is the difference between the two.
constexpr double ringEnd = 7.155849933176751;     // 410°
constexpr double ringSweep = 4.886921905584122;   // 280°

// The drawing area of bars and graphs runs from y = 3 to the zero line y = 19.
constexpr double chartTop = 3;
constexpr double chartBottom = 19;
// chartBottom minus chartTop.
constexpr double chartHeight = 16;

// Black, or white for the dark appearance outside template mode.
Color ink(BarDrawFlags flags, double opacity) {
    // Template mode always draws black, whatever the appearance; only the opacity varies.
    return flags.dark && !flags.templateMode ? Color::white(opacity) : Color::black(opacity);
}

// The colour of outlines that are no tone: `templateOpacity` in template mode, else `opacity`.
Color outline(BarDrawFlags flags, double templateOpacity, double opacity) {
    return ink(flags, flags.templateMode ? templateOpacity : opacity);
}

// Column labels: a palette tone keeps its colour; the fixed tones all draw one label colour.
Color columnLabelColor(BarTone tone, BarDrawFlags flags) {
    if (tone.isPalette()) return MenuBarRenderer::color(tone, flags);
    return outline(flags, 0.75, 0.6375);
}

// Combines hashes by multiplying and xoring, so the order of mixing matters.
std::size_t mix(std::size_t seed, std::size_t value) { return seed * 1000003u ^ value; }

// The number of columns a cores part draws: up to the shorter of its two lists.
std::size_t drawnColumns(const std::vector<std::uint8_t>& heights, const std::vector<int>& levels) {
    return std::min(heights.size(), levels.size());
}

}  // namespace

std::size_t MenuBarRenderer::KeyHash::operator()(const WidthKeyView& key) const noexcept {
    return mix(FontSpecHash{}(key.font), std::hash<std::string_view>{}(key.text));
}

std::size_t MenuBarRenderer::KeyHash::operator()(const SymbolKeyView& key) const noexcept {
    std::size_t seed = std::hash<std::string_view>{}(key.name);
    seed = mix(seed, hashValue(key.tone));
    // Packs the two flags into two bits, so all four combinations hash differently.
    seed = mix(seed, (key.templateMode ? 2u : 0u) | (key.dark ? 1u : 0u));
    return mix(seed, static_cast<std::size_t>(key.scale));
}

MenuBarRenderer::MenuBarRenderer(const TextMeasurer& measurer, SymbolImages& symbols, CanvasFactory& canvases)
    : measurer_(measurer), symbols_(symbols), canvases_(canvases) {
    // Line heights are measured once here; the text drawers centre their rows with them.
    valueLine_ = measurer_.lineHeight(valueFont);
    stackedLine_ = measurer_.lineHeight(stackedFont);
    labelLine_ = measurer_.lineHeight(labelFont);
    columnLabelLine_ = measurer_.lineHeight(columnLabelFont);
    columnValueLine_ = measurer_.lineHeight(columnValueFont);
}

// MARK: - Measuring

double MenuBarRenderer::textWidth(std::string_view text, const FontSpec& font) {
    const WidthKeyView key{font, text};
    // Looked up by a view, so the key's string is copied only on a miss.
    if (const auto found = widthCache_.find(key); found != widthCache_.end()) return found->second;
    // Rounded up to whole points, so every text width used in layout and drawing is integral.
    const double width = std::ceil(measurer_.advance(text, font));
    widthCache_.emplace(WidthKey{font, std::string(text)}, width);
    return width;
}

double MenuBarRenderer::partWidth(const BarPart& part) {
    return std::visit(
        [this](const auto& p) -> double {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, BarPart::Symbol>) {
                // The table fixes every symbol's size, whatever its tone, flags or scale.
                return SymbolTable::size(p.name).width;
            } else if constexpr (std::is_same_v<P, BarPart::Columns> || std::is_same_v<P, BarPart::Line> ||
                                 std::is_same_v<P, BarPart::Area> || std::is_same_v<P, BarPart::Mirror>) {
                // History graphs are a fixed 36 pt, whatever their sample count.
                return 36;
            } else if constexpr (std::is_same_v<P, BarPart::Ring>) {
                return 16;
            } else if constexpr (std::is_same_v<P, BarPart::Cores>) {
                // One 2.5 pt bar per level index, 1 pt between bars, and a further 2.5 pt wherever the
                // level changes between neighbours: exactly the extent the bars are drawn over, also
                // when levels interleave.
                const std::size_t n = p.levels.size();
                // Example: levels [0, 0, 1, 1] give 4 bars, 3 gaps and 1 change: 10 + 3 + 2.5 =
                // 15.5 pt, which is where `drawCores` ends its last bar.
                if (n == 0) return 0;
                std::size_t changes = 0;
                for (std::size_t i = 1; i < n; ++i)
                    if (p.levels[i] != p.levels[i - 1]) ++changes;
                return 2.5 * static_cast<double>(n) + static_cast<double>(n - 1) +
                       2.5 * static_cast<double>(changes);
            } else if constexpr (std::is_same_v<P, BarPart::Level>) {
                return 24;
            } else if constexpr (std::is_same_v<P, BarPart::Composition>) {
                return 28;
            } else if constexpr (std::is_same_v<P, BarPart::Battery>) {
                return 25;
            } else if constexpr (std::is_same_v<P, BarPart::Text>) {
                // Measured with the template text, not the value, so the width does not change as
                // the value changes.
                return textWidth(p.templateText, valueFont);
            } else if constexpr (std::is_same_v<P, BarPart::Stacked>) {
                // A label column as wide as the wider label, a 2 pt gap, then the value column.
                return std::max(textWidth(p.top.label, labelFont), textWidth(p.bottom.label, labelFont)) + 2 +
                       textWidth(p.templateText, stackedFont);
            } else if constexpr (std::is_same_v<P, BarPart::Single>) {
                return textWidth(p.line.label, labelFont) + 2 + textWidth(p.templateText, stackedFont);
            } else if constexpr (std::is_same_v<P, BarPart::Labeled>) {
                // Each column is as wide as its label or the template value, whichever is wider,
                // with columnGap between columns; the same widths are used when drawing.
                if (p.items.empty()) return 0;
                const double value = textWidth(p.templateText, columnValueFont);
                double sum = 0;
                for (const auto& item : p.items)
                    sum += std::max(textWidth(item.label, columnLabelFont), value);
                return sum + columnGap * static_cast<double>(p.items.size() - 1);
            } else if constexpr (std::is_same_v<P, BarPart::LabeledBars>) {
                if (p.items.empty()) return 0;
                double sum = 0;
                for (const auto& item : p.items)
                    sum += std::max(22.0, textWidth(item.label, columnLabelFont));
                return sum + columnGap * static_cast<double>(p.items.size() - 1);
            } else if constexpr (std::is_same_v<P, BarPart::CoreGroups>) {
                const auto n = static_cast<double>(p.levels.size());
                // Example: 3 levels give 15 + 3 = 18 pt.
                return n == 0 ? 0 : 5 * n + 1.5 * (n - 1);
            } else {
                static_assert(std::is_same_v<P, BarPart::StatusDot>);
                return 6;
            }
        },
        part.value);
}

BarPictureSize MenuBarRenderer::size(const std::vector<BarPart>& parts, bool updateDot) {
    double sum = 0;
    for (const auto& part : parts)
        sum += partWidth(part);
    // Gaps go only between parts; an empty list measures 0 plus the dot.
    if (!parts.empty()) sum += partGap * static_cast<double>(parts.size() - 1);
    const double dot = updateDot ? updateDotWidth : 0;
    // The third field is the dot's share of the width, 0 without the dot.
    return {std::ceil(sum + dot), pictureHeight, dot};
}

Size MenuBarRenderer::size(const MenuBarSnapshot& snapshot) {
    const BarPictureSize picture = size(snapshot.parts, snapshot.showsUpdateDot);
    return {picture.width, picture.height};
}

// MARK: - Colours and symbols

Color MenuBarRenderer::color(BarTone tone, BarDrawFlags flags, double alpha) {
    switch (tone.kind()) {
        case BarTone::Kind::primary:
            // Primary is fully opaque in template mode and 0.85 otherwise; `alpha` scales
            // whichever applies.
            return ink(flags, (flags.templateMode ? 1.0 : 0.85) * alpha);
        case BarTone::Kind::secondary:
            return ink(flags, (flags.templateMode ? 0.45 : 0.3825) * alpha);
        case BarTone::Kind::track:
            // The track is a little stronger in dark mode and in template mode.
            return ink(flags, (flags.templateMode || flags.dark ? 0.16 : 0.12) * alpha);
        case BarTone::Kind::palette:
            // Palette tones keep their own colour, in its dark form when dark, even in template
            // mode.
            return nsColor(*tone.paletteColor(), flags.dark).withAlpha(alpha);
    }
    // Reached only for a kind outside the four cases.
    return Color::black(alpha);
}

const Bitmap& MenuBarRenderer::symbol(std::string_view name, BarTone tone, BarDrawFlags flags, int scale) {
    // Cached per name, tone, both flags and scale.
    const SymbolKeyView key{name, tone, flags.templateMode, flags.dark, scale};
    if (const auto found = symbolCache_.find(key); found != symbolCache_.end()) return *found->second;
    const Bitmap& image = symbols_.image(name, color(tone, flags), static_cast<double>(scale));
    // The cache keeps a pointer to the bitmap that `symbols_` returned, so that bitmap must stay
    // valid for as long as the renderer lives.
    symbolCache_.emplace(SymbolKey{std::string(name), tone, flags.templateMode, flags.dark, scale}, &image);
    return image;
}

// MARK: - Pictures

void MenuBarRenderer::drawPicture(const MenuBarSnapshot& snapshot, Canvas& canvas, BarDrawFlags flags) {
    // A scale below 1 is drawn as 1.
    const int scale = std::max(snapshot.scale, 1);
    double x = 0;
    for (const auto& part : snapshot.parts) {
        // Each part is drawn at the width `size` measured for it, so the drawing matches the
        // reported size.
        const double w = partWidth(part);
        drawPart(part, canvas, x, w, scale, flags);
        x += w + partGap;
    }
    // The dot is drawn over a rectangle the width of the whole picture, which already includes
    // updateDotWidth.
    if (snapshot.showsUpdateDot) drawUpdateDot(canvas, size(snapshot).width, flags);
}

void MenuBarRenderer::drawUpdateDot(Canvas& canvas, double width, BarDrawFlags flags) {
    UpdateBadge::draw(canvas, {0, 0, width, pictureHeight}, ink(flags, flags.templateMode ? 1.0 : 0.85));
}

bool MenuBarRenderer::renderInto(const MenuBarSnapshot& snapshot, bool dark, bool templateMode,
                                 Bitmap& target) {
    // Counts every call, including ones that fail.
    ++renderCount_;
    const Size points = size(snapshot);
    // An empty picture or a scale below 1 leaves the target empty and reports failure.
    if (points.width <= 0 || snapshot.scale < 1) {
        target = Bitmap();
        return false;
    }
    const double scale = snapshot.scale;
    const int width = static_cast<int>(std::ceil(points.width * scale));
    // Example: a picture 45.5 pt wide and 22 pt high at scale 2 needs 91 × 44 pixels.
    const int height = static_cast<int>(std::ceil(points.height * scale));
    // A target of the same pixel size and scale is cleared and reused rather than reallocated,
    // which lets callers keep their bitmaps from drawing to drawing.
    if (target.width() == width && target.height() == height && target.scale() == scale) {
        std::ranges::fill(target.pixels(), 0u);
    } else {
        auto made = Bitmap::make(points, scale);
        // An allocation failure also empties the target.
        if (!made) {
            target = Bitmap();
            return false;
        }
        target = std::move(*made);
    }
    auto canvas = canvases_.makeCanvas(target);
    // Without a canvas the target is emptied, so a bitmap left blank is never reported as drawn.
    if (!canvas) {
        target = Bitmap();
        return false;
    }
    drawPicture(snapshot, *canvas, {templateMode, dark});
    return true;
}

std::optional<Bitmap> MenuBarRenderer::bitmap(const MenuBarSnapshot& snapshot, bool dark, bool templateMode) {
    Bitmap picture;
    if (!renderInto(snapshot, dark, templateMode, picture)) return std::nullopt;
    return picture;
}

BarRendering MenuBarRenderer::render(const MenuBarSnapshot& snapshot, bool dark, bool templateMode) {
    auto image = bitmap(snapshot, dark, templateMode);
    return {std::move(image), size(snapshot)};
}

BarImage MenuBarRenderer::image(const MenuBarSnapshot& snapshot, bool dark) {
    // Template mode follows the snapshot. If rendering fails the bitmap stays empty, but the size
    // is still reported.
    const bool templateMode = snapshot.isTemplate();
    BarImage result{Bitmap(), templateMode, size(snapshot)};
    renderInto(snapshot, dark, templateMode, result.bitmap);
    return result;
}

// MARK: - Parts

void MenuBarRenderer::drawPart(const BarPart& part, Canvas& canvas, double x, double w, int scale,
                               BarDrawFlags flags) {
    // Each part starts from the default stroke state, whatever the part before it set.
    canvas.resetStrokeState();
    // `s` is the scale as a double for dividing byte heights; symbols get the integer scale for
    // their cache key.
    const double s = std::max(scale, 1);
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, BarPart::Symbol>) {
                drawSymbol(p, canvas, x, std::max(scale, 1), flags);
            } else if constexpr (std::is_same_v<P, BarPart::Columns>) {
                drawColumns(p, canvas, x, w, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Line>) {
                drawLine(p, canvas, x, w, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Area>) {
                drawArea(p, canvas, x, w, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Mirror>) {
                drawMirror(p, canvas, x, w, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Ring>) {
                drawRing(p, canvas, x, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Cores>) {
                drawCores(p.heights, p.levels, p.tones, true, canvas, x, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Level>) {
                drawLevel(p, canvas, x, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Composition>) {
                drawComposition(p, canvas, x, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Battery>) {
                drawBattery(p, canvas, x, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Text>) {
                drawText(p, canvas, x, w, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Stacked>) {
                drawStacked(p, canvas, x, w, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Single>) {
                drawSingle(p, canvas, x, w, flags);
            } else if constexpr (std::is_same_v<P, BarPart::Labeled>) {
                drawLabeled(p, canvas, x, flags);
            } else if constexpr (std::is_same_v<P, BarPart::LabeledBars>) {
                drawLabeledBars(p, canvas, x, s, flags);
            } else if constexpr (std::is_same_v<P, BarPart::CoreGroups>) {
                drawCores(p.heights, p.levels, p.tones, false, canvas, x, s, flags);
            } else {
                static_assert(std::is_same_v<P, BarPart::StatusDot>);
                drawStatusDot(p, canvas, x, flags);
            }
        },
        part.value);
}

// MARK: History and core parts

void MenuBarRenderer::drawColumns(const BarPart::Columns& part, Canvas& canvas, double x, double w,
                                  double scale, BarDrawFlags flags) {
    // m is the length of the longest series; the others align against its newest end.
    std::size_t m = 0;
    for (const auto& series : part.series)
        m = std::max(m, series.heights.size());
    const Color track = color(BarTone::track(), flags);
    // Twelve columns 2 pt wide and 1 pt apart, ending 1 pt inside the right edge; the newest 12 samples
    // of the longest series, every series aligned at its newest end and stacked in list order.
    for (int i = 0; i < 12; ++i) {
        // Example with w = 36: column 0 starts at x + 1 and column 11 at x + 34, so the last
        // column ends at x + 36 minus 1 pt.
        const double cx = x + w - 3.0 * (12 - i) + 1;
        canvas.setFillColor(track);
        canvas.fillPath(path().addRoundedRect({cx, chartTop, 2, chartHeight}, 1, 1));
        // g is column i's position in the longest series. With m = 5, columns 0 to 6 are bare
        // tracks and column 7 shows sample 0.
        const long g = static_cast<long>(m) - 12 + i;
        if (g < 0) continue;
        double t = 0;
        for (const auto& series : part.series) {
            // A shorter series aligns at its newest end: with m = 5 and a 3-sample series,
            // position g reads index g minus 2.
            const long index = g - static_cast<long>(m - series.heights.size());
            if (index < 0) continue;
            const std::uint8_t height = series.heights[static_cast<std::size_t>(index)];
            if (height == BarSeries::gap) continue;
            // Heights are in units of 1/scale pt: at scale 2, a height of 32 is 16 pt, the full
            // chart height.
            const double h = height / scale;
            if (h <= 0) continue;
            canvas.setFillColor(color(series.tone, flags));
            canvas.fillPath(path().addRect({cx, chartBottom - t - h, 2, h}));
            // Each series stacks on the sum of the ones before it in the same column.
            t += h;
        }
    }
}

void MenuBarRenderer::appendRuns(const std::vector<std::optional<double>>& ys, double x, double w,
                                 int slots) {
    // Points lie `step` apart with the newest at the right edge; slots fixes the spacing, so a
    // short series covers only the right-hand part. Example: w 36 and slots 60 give a step of
    // about 0.61 pt; slots of 0 or 1 give a step of w.
    const double step = w / std::max(slots - 1, 1);
    const auto c = static_cast<double>(ys.size());
    bool inRun = false;
    for (std::size_t k = 0; k < ys.size(); ++k) {
        // A gap ends the run, so the next value starts a new subpath with moveTo.
        if (!ys[k]) {
            inRun = false;
            continue;
        }
        const Point point{x + w - step * (c - 1 - static_cast<double>(k)), *ys[k]};
        if (inRun) {
            path_.lineTo(point);
        } else {
            path_.moveTo(point);
            inRun = true;
        }
    }
}

void MenuBarRenderer::drawLine(const BarPart::Line& part, Canvas& canvas, double x, double w, double scale,
                               BarDrawFlags flags) {
    ys_.clear();
    for (std::uint8_t height : part.series.heights) {
        if (height == BarSeries::gap) {
            ys_.emplace_back();
        } else {
            ys_.emplace_back(chartBottom - height / scale);
        }
    }
    // Starts an empty path for `appendRuns` to fill.
    path();
    appendRuns(ys_, x, w, part.series.slots);
    // All gaps: nothing to stroke.
    if (path_.isEmpty()) return;
    canvas.setStrokeColor(color(part.series.tone, flags));
    canvas.setLineWidth(1.25);
    canvas.setLineJoin(LineJoin::round);
    canvas.setLineCap(LineCap::round);
    canvas.strokePath(path_);
}

void MenuBarRenderer::drawArea(const BarPart::Area& part, Canvas& canvas, double x, double w, double scale,
                               BarDrawFlags flags) {
    std::size_t m = 0;
    for (const auto& series : part.series)
        m = std::max(m, series.heights.size());
    // Running totals in points above the zero line; none where a series before had no sample.
    total_.assign(m, 0.0);
    for (const auto& series : part.series) {
        const std::size_t c = series.heights.size();
        // next_ starts as the old totals, so positions this series does not cover keep them.
        next_ = total_;
        for (std::size_t k = 0; k < c; ++k) {
            // A series of c samples covers positions m minus c to m minus 1, aligned at the newest
            // end.
            auto& u = next_[m - c + k];
            const std::uint8_t height = series.heights[k];
            // A gap, or a missing total below, leaves the new total missing, and it stays missing
            // for every later series.
            u = (height == BarSeries::gap || !u) ? std::nullopt : std::optional(*u + height / scale);
        }
        const double step = w / std::max(series.slots - 1, 1);
        // px puts position m minus 1 at the right edge; the step comes from this series' own
        // slots.
        const auto px = [&](std::size_t p) { return x + w - step * static_cast<double>(m - 1 - p); };

        // The band between the new and the old totals, over every stretch of two or more positions
        // where both are present.
        path();
        for (std::size_t p = 0; p < m;) {
            if (!next_[p] || !total_[p]) {
                ++p;
                continue;
            }
            std::size_t end = p;
            // Extends the run while both the new and the old totals are present.
            while (end + 1 < m && next_[end + 1] && total_[end + 1])
                ++end;
            if (end > p) {
                path_.moveTo({px(p), chartBottom - *next_[p]});
                for (std::size_t q = p + 1; q <= end; ++q)
                    path_.lineTo({px(q), chartBottom - *next_[q]});
                // Walks back from right to left along the old totals to close the band.
                for (std::size_t q = end + 1; q-- > p;)
                    path_.lineTo({px(q), chartBottom - *total_[q]});
                path_.close();
            }
            p = end + 1;
        }
        if (!path_.isEmpty()) {
            // The band is filled at 0.4 times the tone's opacity; the line on top uses the full
            // tone.
            canvas.setFillColor(color(series.tone, flags, 0.4));
            canvas.fillPath(path_);
        }

        // The line along the new total.
        ys_.clear();
        for (const auto& u : next_)
            ys_.push_back(u ? std::optional(chartBottom - *u) : std::nullopt);
        path();
        appendRuns(ys_, x, w, series.slots);
        if (!path_.isEmpty()) {
            canvas.setStrokeColor(color(series.tone, flags));
            canvas.setLineWidth(1);
            canvas.strokePath(path_);
        }
        // The new totals become the base for the next series; next_ is overwritten at the start of
        // the next pass.
        std::swap(total_, next_);
    }
}

void MenuBarRenderer::drawMirror(const BarPart::Mirror& part, Canvas& canvas, double x, double w,
                                 double scale, BarDrawFlags flags) {
    canvas.setFillColor(color(BarTone::track(), flags));
    // A 1 pt track from y 10.5 to 11.5 separates the two halves.
    canvas.fillPath(path().addRect({x, 10.5, w, 1}));
    const auto half = [&](const BarSeries& series, double base, double direction) {
        ys_.clear();
        for (std::uint8_t height : series.heights) {
            if (height == BarSeries::gap) {
                ys_.emplace_back();
            } else {
                // The up half grows from 10.5 toward the top (direction −1), the down half from
                // 11.5 toward the bottom.
                ys_.emplace_back(base + direction * height / scale);
            }
        }
        const double step = w / std::max(series.slots - 1, 1);
        const std::size_t c = ys_.size();
        const auto px = [&](std::size_t k) { return x + w - step * static_cast<double>(c - 1 - k); };
        // Fill: every run of two or more values closed along the base line.
        path();
        for (std::size_t k = 0; k < c;) {
            if (!ys_[k]) {
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end + 1 < c && ys_[end + 1])
                ++end;
            // A run of a single value gets no fill.
            if (end > k) {
                path_.moveTo({px(k), *ys_[k]});
                for (std::size_t q = k + 1; q <= end; ++q)
                    path_.lineTo({px(q), *ys_[q]});
                // Closes the run down to the base line, from its right end back to its left end.
                path_.lineTo({px(end), base});
                path_.lineTo({px(k), base});
                path_.close();
            }
            k = end + 1;
        }
        if (!path_.isEmpty()) {
            canvas.setFillColor(color(series.tone, flags, 0.4));
            canvas.fillPath(path_);
        }
        path();
        appendRuns(ys_, x, w, series.slots);
        if (!path_.isEmpty()) {
            canvas.setStrokeColor(color(series.tone, flags));
            canvas.setLineWidth(1);
            canvas.strokePath(path_);
        }
    };
    half(part.up, 10.5, -1);
    half(part.down, 11.5, 1);
}

void MenuBarRenderer::drawCores(const std::vector<std::uint8_t>& heights, const std::vector<int>& levels,
                                const std::vector<BarTone>& tones, bool perCore, Canvas& canvas, double x,
                                double scale, BarDrawFlags flags) {
    // Per core: 2.5 pt bars 1 pt apart, 2.5 pt more between performance levels. Per level: 5 pt bars
    // 1.5 pt apart.
    const double barWidth = perCore ? 2.5 : 5;
    // The bar width plus the gap to the next bar.
    const double advance = perCore ? 3.5 : 6.5;
    const Color track = color(BarTone::track(), flags);
    double cx = x;
    for (std::size_t i = 0; i < drawnColumns(heights, levels); ++i) {
        // A level change between neighbours adds 2.5 pt, matching the width `partWidth` measures.
        if (perCore && i > 0 && levels[i] != levels[i - 1]) cx += 2.5;
        const Rect bar{cx, chartTop, barWidth, chartHeight};
        canvas.setFillColor(track);
        canvas.fillPath(path().addRoundedRect(bar, barWidth / 2, barWidth / 2));
        // A zero height draws only the track.
        const double h = heights[i] / scale;
        if (h > 0) {
            const int level = levels[i];
            // A level with no tone, whether negative or past the end of the list, draws in
            // secondary.
            const BarTone tone = level >= 0 && static_cast<std::size_t>(level) < tones.size()
                                     ? tones[static_cast<std::size_t>(level)]
                                     : BarTone::secondary();
            canvas.save();
            // The fill is clipped to the rounded bar, so it takes on the bar's rounded ends.
            canvas.clip(path().addRoundedRect(bar, barWidth / 2, barWidth / 2));
            canvas.setFillColor(color(tone, flags));
            canvas.fillPath(path().addRect({cx, chartBottom - h, barWidth, h}));
            canvas.restore();
        }
        cx += advance;
    }
}

// MARK: Gauges and symbols

void MenuBarRenderer::drawRing(const BarPart::Ring& part, Canvas& canvas, double x, BarDrawFlags flags) {
    // Centred in the part's 16 pt box.
    const Point center{x + 8, 11};
    canvas.setLineWidth(2.5);
    canvas.setLineCap(LineCap::round);
    canvas.setStrokeColor(color(BarTone::track(), flags));
    canvas.strokePath(path().addArc(center, 6.75, ringStart, ringEnd, ArcDirection::clockwise));
    // No percent, or 0: only the track.
    if (part.percent && *part.percent > 0) {
        // A percentage above 100 fills the track, never more (a byte may hold up to 255).
        const double percent = std::min<double>(*part.percent, 100);
        canvas.setStrokeColor(color(part.tone, flags));
        // Example: 50 % sweeps 140°, ending at 270°, straight above the centre.
        canvas.strokePath(path().addArc(center, 6.75, ringStart, ringStart + percent * ringSweep / 100,
                                        ArcDirection::clockwise));
    }
}

void MenuBarRenderer::drawLevel(const BarPart::Level& part, Canvas& canvas, double x, double scale,
                                BarDrawFlags flags) {
    const Rect bar{x, 8, 24, 6};
    // No fill value: only an outline, inset by half the line width so the stroke stays inside the
    // bar.
    if (!part.fill) {
        canvas.setLineWidth(1);
        canvas.setStrokeColor(outline(flags, 0.35, 0.2975));
        canvas.strokePath(path().addPill(bar.insetBy(0.5)));
        return;
    }
    canvas.setFillColor(color(BarTone::track(), flags));
    canvas.fillPath(path().addPill(bar));
    // A zero fill shows just the track.
    if (*part.fill == 0) return;
    // The fill is in units of 1/scale pt and capped at the bar's 24 pt. Example: 30 at scale 2 is
    // 15 pt.
    const double length = std::min(*part.fill / scale, 24.0);
    canvas.save();
    canvas.clip(path().addPill(bar));
    canvas.setFillColor(color(part.tone, flags));
    canvas.fillPath(path().addRect({x, 8, length, 6}));
    canvas.restore();
}

void MenuBarRenderer::drawComposition(const BarPart::Composition& part, Canvas& canvas, double x,
                                      double scale, BarDrawFlags flags) {
    const Rect bar{x, 8, 28, 6};
    canvas.setFillColor(color(BarTone::track(), flags));
    canvas.fillPath(path().addPill(bar));
    canvas.save();
    canvas.clip(path().addPill(bar));
    double cx = x;
    for (const auto& segment : part.segments) {
        // Zero-width segments take no room and add no separator.
        if (segment.width == 0) continue;
        const double sw = segment.width / scale;
        // Each segment gives up its last 1.5 pt, where the track shows as a separator.
        const double shown = std::max(sw - 1.5, 0.0);
        if (shown > 0) {
            canvas.setFillColor(color(segment.tone, flags));
            canvas.fillPath(path().addRect({cx, 8, shown, 6}));
        }
        // The next segment starts after the full width, so separators fall between segments.
        // Example at scale 2: widths 20 and 16 fill 8.5 pt at x and 6.5 pt at x + 10.
        cx += sw;
    }
    canvas.restore();
}

void MenuBarRenderer::drawBattery(const BarPart::Battery& part, Canvas& canvas, double x, double scale,
                                  BarDrawFlags flags) {
    const Color frame = outline(flags, 0.55, 0.4675);
    // The body outline, with a small filled ellipse to its right as the terminal.
    const Rect body{x + 0.75, 5.75, 20.75, 10.5};
    canvas.setLineWidth(1.5);
    canvas.setStrokeColor(frame);
    canvas.strokePath(path().addPill(body));
    canvas.setFillColor(frame);
    canvas.fillPath(path().addEllipse({x + 23, 9.5, 2, 3}));
    const Rect inner = body.insetBy(2);
    if (part.fill && *part.fill != 0) {
        // Capped at the inner width, 2 pt inside the body on each side.
        const double length = std::min(*part.fill / scale, inner.width);
        canvas.save();
        canvas.clip(path().addPill(inner));
        canvas.setFillColor(color(part.tone, flags));
        canvas.fillPath(path().addRect({inner.x, inner.y, length, inner.height}));
        canvas.restore();
    }
    if (!part.state) return;
    // The symbol, 6.4 × 8 pt around the body's centre, stands free: first it and a 0.8 pt margin are
    // cleared out of what the body, terminal and fill drew, then it is filled.
    const Point middle = body.center();
    // When no charge path is made for this state, nothing more is drawn.
    if (!BatteryGlyph::appendChargePath(path(), *part.state, {middle.x - 3.2, middle.y - 4, 6.4, 8})) return;
    canvas.save();
    canvas.setBlendMode(BlendMode::clear);
    canvas.setLineWidth(1.6);
    canvas.setLineJoin(LineJoin::round);
    canvas.fillAndStrokePath(path_);
    // Restores normal blending before the symbol itself is filled.
    canvas.restore();
    canvas.setFillColor(color(BarTone::primary(), flags));
    canvas.fillPath(path_);
}

void MenuBarRenderer::drawStatusDot(const BarPart::StatusDot& part, Canvas& canvas, double x,
                                    BarDrawFlags flags) {
    // On: a filled 6 pt dot in the tone. Off: an outlined ring in the tone. None: an outline in
    // the track tone.
    if (part.on.value_or(false)) {
        canvas.setFillColor(color(part.tone, flags));
        canvas.fillPath(path().addEllipse({x, 8, 6, 6}));
        return;
    }
    canvas.setLineWidth(1.2);
    canvas.setStrokeColor(color(part.on ? part.tone : BarTone::track(), flags));
    canvas.strokePath(path().addEllipse({x + 0.6, 8.6, 4.8, 4.8}));
}

void MenuBarRenderer::drawSymbol(const BarPart::Symbol& part, Canvas& canvas, double x, int scale,
                                 BarDrawFlags flags) {
    const Bitmap& image = symbol(part.name, part.tone, flags, scale);
    // An empty symbol image draws nothing.
    if (image.isEmpty()) return;
    const Size size = SymbolTable::size(part.name);
    // Drawn at the table's size in points and centred vertically, whatever the bitmap's pixel
    // size.
    canvas.drawImage(image, {x, (pictureHeight - size.height) / 2, size.width, size.height});
}

// MARK: Text parts

void MenuBarRenderer::drawText(const BarPart::Text& part, Canvas& canvas, double x, double w,
                               BarDrawFlags flags) {
    // Right-aligned within the width measured from the template text; the rectangle is 2 pt taller
    // than a line.
    canvas.drawText(part.value, Rect{x, (pictureHeight - valueLine_) / 2, w, valueLine_ + 2}, valueFont,
                    color(BarTone::primary(), flags), TextAlignment::right);
}

void MenuBarRenderer::drawStacked(const BarPart::Stacked& part, Canvas& canvas, double x, double w,
                                  BarDrawFlags flags) {
    const double rh = stackedLine_;
    // Two rows overlapping by 1 pt, centred as a pair; the wider label decides the value column.
    const double top = (pictureHeight - (2 * rh - 1)) / 2;
    const double lw = std::max(textWidth(part.top.label, labelFont), textWidth(part.bottom.label, labelFont));
    const Color value = color(BarTone::primary(), flags);
    int row = 0;
    for (const BarLine* line : {&part.top, &part.bottom}) {
        // Each row starts rh − 1 below the one before it.
        const double y = top + (rh - 1) * row++;
        canvas.drawText(line->label, Point{x, y + (rh - labelLine_) / 2}, labelFont,
                        color(line->labelTone, flags));
        // Values are right-aligned in the space after the label column and the 2 pt gap.
        canvas.drawText(line->value, Rect{x + lw + 2, y, w - lw - 2, rh + 2}, stackedFont, value,
                        TextAlignment::right);
    }
}

void MenuBarRenderer::drawSingle(const BarPart::Single& part, Canvas& canvas, double x, double w,
                                 BarDrawFlags flags) {
    const double rh = stackedLine_;
    // A single row centred vertically, with the label column set by this one label.
    const double top = (pictureHeight - rh) / 2;
    const double lw = textWidth(part.line.label, labelFont);
    canvas.drawText(part.line.label, Point{x, top + (rh - labelLine_) / 2}, labelFont,
                    color(part.line.labelTone, flags));
    canvas.drawText(part.line.value, Rect{x + lw + 2, top, w - lw - 2, rh + 2}, stackedFont,
                    color(BarTone::primary(), flags), TextAlignment::right);
}

void MenuBarRenderer::drawLabeled(const BarPart::Labeled& part, Canvas& canvas, double x,
                                  BarDrawFlags flags) {
    const double lh = columnLabelLine_;
    const double vh = columnValueLine_;
    // The value row starts 2 pt above the end of the label row; the pair is centred.
    const double top = (pictureHeight - (lh + vh - 2)) / 2;
    const double valueWidth = textWidth(part.templateText, columnValueFont);
    const Color value = color(BarTone::primary(), flags);
    double cx = x;
    for (const auto& item : part.items) {
        // The same column widths that `partWidth` summed.
        const double cw = std::max(textWidth(item.label, columnLabelFont), valueWidth);
        canvas.drawText(item.label, Rect{cx, top, cw, lh + 2}, columnLabelFont,
                        columnLabelColor(item.labelTone, flags), TextAlignment::center);
        // The value row starts 2 pt before the label row ends.
        canvas.drawText(item.value, Rect{cx, top + lh - 2, cw, vh + 2}, columnValueFont, value,
                        TextAlignment::center);
        cx += cw + columnGap;
    }
}

void MenuBarRenderer::drawLabeledBars(const BarPart::LabeledBars& part, Canvas& canvas, double x,
                                      double scale, BarDrawFlags flags) {
    const double lh = columnLabelLine_;
    // Label, 2.5 pt of space and a 4 pt bar, centred together.
    const double top = (pictureHeight - (lh + 2.5 + 4)) / 2;
    const double by = top + lh + 2.5;
    const Color track = color(BarTone::track(), flags);
    double cx = x;
    for (const auto& item : part.items) {
        const double cw = std::max(22.0, textWidth(item.label, columnLabelFont));
        canvas.drawText(item.label, Rect{cx, top, cw, lh + 2}, columnLabelFont,
                        columnLabelColor(item.labelTone, flags), TextAlignment::center);
        // The 22 pt bar is centred under a label wider than 22 pt.
        const Rect bar{cx + (cw - 22) / 2, by, 22, 4};
        canvas.setFillColor(track);
        canvas.fillPath(path().addPill(bar));
        if (item.fill && *item.fill != 0) {
            // The fill is in units of 1/scale pt and capped at the bar's 22 pt.
            const double length = std::min(*item.fill / scale, 22.0);
            canvas.save();
            canvas.clip(path().addPill(bar));
            canvas.setFillColor(color(item.fillTone, flags));
            canvas.fillPath(path().addRect({bar.x, bar.y, length, bar.height}));
            canvas.restore();
        }
        cx += cw + columnGap;
    }
}

// MARK: - Shape

bool sameBarShape(const std::vector<BarPart>& a, bool aDot, const std::vector<BarPart>& b, bool bDot) {
    // A different dot or part count is a different shape.
    if (aDot != bDot || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Different alternatives are a different shape; checking this first means the `std::get`
        // below always finds the same type.
        if (a[i].value.index() != b[i].value.index()) return false;
        const bool same = std::visit(
            [&b, i](const auto& p) -> bool {
                using P = std::decay_t<decltype(p)>;
                const P& q = std::get<P>(b[i].value);
                if constexpr (std::is_same_v<P, BarPart::Symbol>) {
                    // Symbols compare only by name, since their size comes from the table by name;
                    // the tone is ignored.
                    return p.name == q.name;
                } else if constexpr (std::is_same_v<P, BarPart::Cores> ||
                                     std::is_same_v<P, BarPart::CoreGroups>) {
                    // Core parts compare by levels only; their width depends on the levels, not on
                    // the heights.
                    return p.levels == q.levels;
                } else if constexpr (std::is_same_v<P, BarPart::Text>) {
                    return p.templateText == q.templateText;
                } else if constexpr (std::is_same_v<P, BarPart::Stacked>) {
                    return p.templateText == q.templateText && p.top.label == q.top.label &&
                           p.bottom.label == q.bottom.label;
                } else if constexpr (std::is_same_v<P, BarPart::Single>) {
                    return p.line.label == q.line.label && p.templateText == q.templateText;
                } else if constexpr (std::is_same_v<P, BarPart::Labeled>) {
                    // Labels and template text set the column widths; values do not.
                    return p.templateText == q.templateText &&
                           std::ranges::equal(p.items, q.items, {}, &BarLabeled::label, &BarLabeled::label);
                } else if constexpr (std::is_same_v<P, BarPart::LabeledBars>) {
                    return std::ranges::equal(p.items, q.items, {}, &BarLabeledLevel::label,
                                              &BarLabeledLevel::label);
                } else {
                    // The remaining parts have fixed widths, so any two of the same alternative
                    // match.
                    return true;
                }
            },
            a[i].value);
        if (!same) return false;
    }
    return true;
}

}  // namespace varnel
