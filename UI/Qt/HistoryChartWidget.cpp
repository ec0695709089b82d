#include "UI/Qt/HistoryChartWidget.h"

#include <QAccessible>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "UI/Qt/HistoryChartAccessible.h"
#include "UI/Qt/QtCanvas.h"
#include "UI/Qt/QtFonts.h"
#include "UI/Qt/WidgetMeasurer.h"

namespace varnel {

namespace {

// The chart inside the widget: room above and below for the labels that reach past the plot.
Rect chartBounds(const QWidget& widget) {
    const double margin = HistoryChart::labelOverhang;
    return {0, margin, static_cast<double>(widget.width()), std::max(widget.height() - 2 * margin, 0.0)};
}

// The whole units covering [left, right) × [top, bottom).
QRect covering(double left, double top, double right, double bottom) {
    const QPoint topLeft(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)));
    const QPoint end(static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom)));
    return QRect(topLeft, end - QPoint(1, 1));
}

// `rect` in units `scale` times as small: the whole ones covering it.
QRect scaled(QRect rect, double scale) {
    return covering(rect.left() * scale, rect.top() * scale, (rect.right() + 1) * scale,
                    (rect.bottom() + 1) * scale);
}

// Where the layers draw: the plot and, around it, a line's round ends, a lone value's mark (1.5
// points to either side of it) and a flat peak's mark (a point tall); in points or, at a scale, in
// pixels, whole ones covering it.
QRect seriesArea(Rect plot, double scale = 1) {
    constexpr double reach = 3;
    return covering((plot.x - reach) * scale, (plot.y - reach) * scale, (plot.maxX() + reach) * scale,
                    (plot.maxY() + reach) * scale);
}

// The smallest rectangle of pixels within `area` (inside both bitmaps, of one size) where `a` and `b`
// differ; empty when none does.
QRect differingPixels(const Bitmap& a, const Bitmap& b, QRect area) {
    const std::uint32_t* pa = a.pixels().data();
    const std::uint32_t* pb = b.pixels().data();
    const int n = area.width();
    int left = INT_MAX;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width()) +
                                  static_cast<std::size_t>(area.left());
        const std::uint32_t* ra = pa + start;
        const std::uint32_t* rb = pb + start;
        if (std::memcmp(ra, rb, static_cast<std::size_t>(n) * sizeof(std::uint32_t)) == 0) continue;
        int first = 0;
        while (ra[first] == rb[first])
            ++first;
        int last = n - 1;
        while (ra[last] == rb[last])
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return {};
    return QRect(QPoint(area.left() + left, top), QPoint(area.left() + right, bottom));
}

}  // namespace

HistoryChartWidget::HistoryChartWidget(HistoryChart chart, QWidget* parent)
    : QWidget(parent), chart_(std::move(chart)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    HistoryChartAccessible::install();
}

void HistoryChartWidget::setChart(HistoryChart chart) {
    // A new history in the same frame repaints its plot only: the labels and time row stay as shown.
    const QRect changed = changedRect(chart_, chart);
    // The same picture again (a history that has not moved) draws and repaints nothing; with a
    // read-out shown, its texts may differ.
    const bool redraws = changed == rect() || !chart_.drawsAs(chart);
    chart_ = std::move(chart);
    overlay_.reset();
    ++chartGeneration_;
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&change);
    }
    if (!redraws) return;
    ++pictureGeneration_;
    update(repainted(changed));
}

QRect HistoryChartWidget::repainted(QRect changed) const {
    const Frame& before = frames_[last_];
    // A chart out of sight (hidden, or scrolled out of its viewport) is drawn when it is painted.
    if (!isVisible() || visibleRegion().isEmpty() || !before.shows || before.shows->scale != paintedScale_ ||
        before.shows->size != size())
        return changed;
    const double scale = paintedScale_;
    const Bitmap* now = drawn(scale);
    if (now == nullptr || !before.bitmap || now == &*before.bitmap ||
        now->width() != before.bitmap->width() || now->height() != before.bitmap->height())
        return changed;
    const QRect pixels = differingPixels(*before.bitmap, *now,
                                         scaled(changed, scale) & QRect(0, 0, now->width(), now->height()));
    if (pixels.isEmpty()) return {};
    return scaled(pixels, 1 / scale) & rect();
}

QRect HistoryChartWidget::changedRect(const HistoryChart& from, const HistoryChart& to) const {
    const TextMeasurer& measurer = widgetMeasurer();
    const Rect bounds = chartBounds(*this);
    const Rect plot = from.layout(bounds, measurer).plot;
    if (to.layout(bounds, measurer).plot != plot || from.dashesMiddleLine() != to.dashesMiddleLine() ||
        from.timeAxis() != to.timeAxis() || from.labelTexts() != to.labelTexts() ||
        hover_.shownX(hoverPreview(), plot.width)) {
        return rect();
    }
    return seriesArea(plot) & rect();
}

void HistoryChartWidget::setAppearance(AppearanceVariant appearance) {
    appearance_ = appearance;
    update();
}

std::optional<double> HistoryChartWidget::hoverPreview() const {
    for (const QObject* object = this; object; object = object->parent()) {
        // Set as a dynamic property: an object without one is passed without a look-up by name
        // through its class' properties, each pass, for each ancestor.
        if (!object->dynamicPropertyNames().contains(previewProperty)) continue;
        const QVariant value = object->property(previewProperty);
        if (!value.isValid()) continue;
        bool ok = false;
        const double fraction = value.toDouble(&ok);
        return ok ? std::optional(fraction) : std::nullopt;
    }
    return std::nullopt;
}

void HistoryChartWidget::trackPointer(std::optional<double> x) {
    const TextMeasurer& measurer = widgetMeasurer();
    const auto parts = chart_.layout(chartBounds(*this), measurer);
    std::optional<double> plotX;
    if (x) plotX = *x - parts.plot.x;
    // The read-out's layers are made when the pointer first moves over a chart, not for every history.
    if (!overlay_) overlay_ = chart_.overlay();
    if (hover_.track(plotX, *overlay_, parts.plot.width)) {
        ++pointerRepaints_;
        update();
    }
}

Bitmap HistoryChartWidget::render(double scale) const {
    const Bitmap* picture = drawn(scale);
    return picture != nullptr ? *picture : Bitmap();
}

const Bitmap* HistoryChartWidget::drawn(double scale) const {
    const TextMeasurer& measurer = widgetMeasurer();
    const Rect bounds = chartBounds(*this);
    const auto parts = chart_.layout(bounds, measurer);
    const std::optional<double> hoverX = hover_.shownX(hoverPreview(), parts.plot.width);
    const Shows shows{pictureGeneration_, hoverX, appearance_, scale, size()};
    if (frames_[last_].shows == shows) return &*frames_[last_].bitmap;

    Frame& frame = frames_[1 - last_];
    const Size size{static_cast<double>(width()), static_cast<double>(height())};
    if (!frame.bitmap || frame.bitmap->scale() != scale ||
        frame.bitmap->width() != static_cast<int>(std::ceil(size.width * scale)) ||
        frame.bitmap->height() != static_cast<int>(std::ceil(size.height * scale))) {
        // The painter begun on the old picture's image ends before that image goes.
        frame.scratch.painter.reset();
        frame.image = QImage();
        frame.grid = -1;
        frame.bitmap = Bitmap::make(size, scale);
        if (!frame.bitmap || frame.bitmap->width() == 0) {
            frame.bitmap.reset();
            return nullptr;
        }
        frame.image = QImage(frame.bitmap->bytes(), frame.bitmap->width(), frame.bitmap->height(),
                             frame.bitmap->bytesPerRow(), QImage::Format_ARGB32_Premultiplied);
        setPointResolution(frame.image);
    }
    frame.shows.reset();
    // The grid and labels are drawn once for what they show and copied under each new history.
    Grid key{bounds,           parts.plot, scale, appearance_, chart_.dashesMiddleLine(), chart_.labelTexts(),
             chart_.timeAxis()};
    if (!grid_ || gridKey_ != key || grid_->width() != frame.bitmap->width() ||
        grid_->height() != frame.bitmap->height()) {
        grid_ = Bitmap::make(size, scale);
        if (!grid_) return nullptr;
        QtCanvas canvas(*grid_);
        chart_.drawGrid(canvas, parts.plot, appearance_);
        chart_.drawLabels(canvas, bounds, appearance_, measurer);
        gridKey_ = std::move(key);
        ++gridGeneration_;
    }
    if (frame.grid == gridGeneration_) {
        // Outside the layers' area the picture is the grid's copy already.
        const QRect area = seriesArea(parts.plot, scale) & QRect(0, 0, grid_->width(), grid_->height());
        const auto from = grid_->pixels();
        const auto to = frame.bitmap->pixels();
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(grid_->width()) +
                                      static_cast<std::size_t>(area.left());
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(start), area.width(),
                        to.begin() + static_cast<std::ptrdiff_t>(start));
        }
    } else {
        std::ranges::copy(grid_->pixels(), frame.bitmap->pixels().begin());
        frame.grid = gridGeneration_;
    }
    {
        QtCanvas canvas(*frame.bitmap, &frame.image, &frame.scratch);
        chart_.drawSeries(canvas, bounds, appearance_, measurer, hoverX);
    }
    frame.shows = shows;
    last_ = 1 - last_;
    return &*frame.bitmap;
}

QSize HistoryChartWidget::sizeHint() const {
    const TextMeasurer& measurer = widgetMeasurer();
    return {340, static_cast<int>(std::ceil(chart_.totalHeight(measurer) + 2 * HistoryChart::labelOverhang))};
}

void HistoryChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The ratio of the device painted on (the window's backing store, or the image of
    // QWidget::render), not the screen's: a chart drawn at another ratio would be scaled, its texts
    // and lines blurred.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const double scale = device ? device->devicePixelRatioF() : devicePixelRatioF();
    const Bitmap* bitmap = drawn(scale);
    // A paint on the screen (QWidget::render may paint on an image of another ratio).
    if (scale == devicePixelRatioF()) paintedScale_ = scale;
    if (bitmap == nullptr) return;
    QImage image(bitmap->bytes(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(0, 0), image);
}

void HistoryChartWidget::mouseMoveEvent(QMouseEvent* event) {
    trackPointer(event->position().x());
    QWidget::mouseMoveEvent(event);
}

void HistoryChartWidget::leaveEvent(QEvent* event) {
    trackPointer(std::nullopt);
    QWidget::leaveEvent(event);
}

bool HistoryChartWidget::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) update();
    return QWidget::event(event);
}

}  // namespace varnel
