#include "UI/Qt/HistoryChartWidget.h"

#include <QAccessible>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <cmath>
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

}  // namespace

HistoryChartWidget::HistoryChartWidget(HistoryChart chart, QWidget* parent)
    : QWidget(parent), chart_(std::move(chart)), overlay_(chart_.overlay()) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    HistoryChartAccessible::install();
}

void HistoryChartWidget::setChart(HistoryChart chart) {
    // A new history in the same frame repaints its plot only: the labels and time row stay as shown.
    const QRect changed = changedRect(chart_, chart);
    chart_ = std::move(chart);
    overlay_ = chart_.overlay();
    ++chartGeneration_;
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent change(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&change);
    }
    update(changed);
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
    // The layers keep to the plot but for a line's round ends, a lone value's mark (1.5 points to
    // either side of it) and a flat peak's mark (a point tall).
    constexpr double reach = 3;
    const QPoint topLeft(static_cast<int>(std::floor(plot.x - reach)),
                         static_cast<int>(std::floor(plot.y - reach)));
    const QPoint end(static_cast<int>(std::ceil(plot.maxX() + reach)),
                     static_cast<int>(std::ceil(plot.maxY() + reach)));
    return QRect(topLeft, end - QPoint(1, 1)) & rect();
}

void HistoryChartWidget::setAppearance(AppearanceVariant appearance) {
    appearance_ = appearance;
    update();
}

std::optional<double> HistoryChartWidget::hoverPreview() const {
    for (const QObject* object = this; object; object = object->parent()) {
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
    if (hover_.track(plotX, overlay_, parts.plot.width)) {
        ++pointerRepaints_;
        update();
    }
}

Bitmap HistoryChartWidget::render(double scale) const {
    const Bitmap* picture = drawn(scale);
    return picture != nullptr ? *picture : Bitmap();
}

const Bitmap* HistoryChartWidget::drawn(double scale) const {
    const Size size{static_cast<double>(width()), static_cast<double>(height())};
    if (!frame_ || frame_->scale() != scale ||
        frame_->width() != static_cast<int>(std::ceil(size.width * scale)) ||
        frame_->height() != static_cast<int>(std::ceil(size.height * scale))) {
        // The painter begun on the old frame's image ends before that image goes.
        frameScratch_.painter.reset();
        frameImage_ = QImage();
        frame_ = Bitmap::make(size, scale);
        if (!frame_ || frame_->width() == 0) {
            frame_.reset();
            return nullptr;
        }
        frameImage_ = QImage(frame_->bytes(), frame_->width(), frame_->height(), frame_->bytesPerRow(),
                             QImage::Format_ARGB32_Premultiplied);
        setPointResolution(frameImage_);
    }
    const TextMeasurer& measurer = widgetMeasurer();
    const Rect bounds = chartBounds(*this);
    const auto parts = chart_.layout(bounds, measurer);
    // The grid and labels are drawn once for what they show and copied under each new history.
    Grid key{bounds,           parts.plot, scale, appearance_, chart_.dashesMiddleLine(), chart_.labelTexts(),
             chart_.timeAxis()};
    if (!grid_ || gridKey_ != key || grid_->width() != frame_->width() ||
        grid_->height() != frame_->height()) {
        grid_ = Bitmap::make(size, scale);
        if (!grid_) return nullptr;
        QtCanvas canvas(*grid_);
        chart_.drawGrid(canvas, parts.plot, appearance_);
        chart_.drawLabels(canvas, bounds, appearance_, measurer);
        gridKey_ = std::move(key);
    }
    std::ranges::copy(grid_->pixels(), frame_->pixels().begin());
    QtCanvas canvas(*frame_, &frameImage_, &frameScratch_);
    chart_.drawSeries(canvas, bounds, appearance_, measurer, hover_.shownX(hoverPreview(), parts.plot.width));
    return &*frame_;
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
