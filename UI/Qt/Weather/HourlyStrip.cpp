/*
 * Builds the card of the next hours: fixed-size hour columns placed side by side in a row widget,
 * which sits in a viewport inside a titled Card. Scrolling moves the row left by offset_;
 * setOffset clamps to the range from 0 to maximumOffset and drops any pending start column, and
 * viewportResized clamps again after width changes, preferring that start column. The viewport
 * turns drags and sideways wheel motion into offsets and a press and release without a drag into
 * tap. The strip handles the same press and release on the rest of the card, and tap calls `open`
 * with the hours anchor.
 */
#include "UI/Qt/Weather/HourlyStrip.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/SidePanelAnchor.h"
#include "UI/Qt/Weather/WeatherPainting.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherFormat.h"
#include "UI/Weather/WeatherPanelAnchor.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel {

namespace {

constexpr double columnSpacing = 5;
constexpr double columnPadding = 6;
constexpr double hourlyStripSymbolSize = 16;
constexpr double symbolFrame = 20;
// Points the pointer moves before a press becomes a drag.
constexpr double dragThreshold = 4;

// Stacked from the top: padding, the hour line, a gap, the symbol frame, a gap, the temperature
// line, padding, and a gap plus a caption line when precipitation is shown.
double columnHeight(bool showsPrecipitation) {
    double height = 2 * columnPadding + WeatherPainting::lineHeight(VNFont::detail) + columnSpacing +
                    symbolFrame + columnSpacing + WeatherPainting::lineHeight(VNFont::gaugeValue);
    if (showsPrecipitation) height += columnSpacing + WeatherPainting::lineHeight(VNFont::caption);
    return height;
}

// The strip's window onto its row of columns: as wide as the card's contents when the row scrolls,
// else as wide as the row. A drag scrolls it; a press and release without one is a tap.
class StripViewport final : public QWidget {
public:
    StripViewport(HourlyStrip& strip, double rowWidth, double height, bool scrolls)
        : strip_(strip), rowWidth_(rowWidth), height_(height), scrolls_(scrolls) {
        // A scrolling strip takes the card's whole width, whatever is beside the card.
        setSizePolicy(scrolls_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (scrolls_) scrollsHorizontally(this);
    }

    QSize sizeHint() const override {
        // A scrolling strip asks for the card's content width; a fixed one asks for exactly its
        // row.
        const double width = scrolls_ ? WeatherPainting::cardContentWidth() : rowWidth_;
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height_))};
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        event->accept();
        // The press position and offset are kept so each move sets the offset from where the drag
        // began rather than adding to the last move.
        pressX_ = event->position().x();
        pressOffset_ = strip_.offset();
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // With no left press recorded, the move goes to the base class.
        if (!pressX_) return QWidget::mouseMoveEvent(event);
        event->accept();
        const double moved = event->position().x() - *pressX_;
        // A move of 3 points stays a possible tap; once the threshold is reached the gesture stays
        // a drag, even if the pointer comes back.
        if (!dragging_ && std::abs(moved) < dragThreshold) return;
        dragging_ = true;
        // Moving 30 points right from offset 100 asks for 70; setOffset clamps the result.
        if (scrolls_) strip_.setOffset(pressOffset_ - moved);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!pressX_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
        event->accept();
        pressX_.reset();
        // A tap needs no drag and a release inside the viewport.
        if (!dragging_ && rect().contains(event->position().toPoint())) strip_.tap();
        dragging_ = false;
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // After a width change, the strip clamps its offset again and may reapply its start
        // column.
        strip_.viewportResized();
    }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint pixels = event->pixelDelta();
        // Pixel deltas are used when present; otherwise angle delta in eighths of a degree is
        // divided by 8, so a 120-unit notch scrolls 15 points.
        const double dx = !pixels.isNull() ? pixels.x() : event->angleDelta().x() / 8.0;
        // A strip that does not scroll, or wheel motion with no sideways part, passes the event
        // on.
        if (!scrolls_ || dx == 0) return QWidget::wheelEvent(event);
        event->accept();
        strip_.setOffset(strip_.offset() - dx);
    }

private:
    HourlyStrip& strip_;
    double rowWidth_;
    double height_;
    bool scrolls_;
    std::optional<double> pressX_;
    double pressOffset_ = 0;
    bool dragging_ = false;
};

// Spoken as hour, condition, temperature, and then precipitation only when its line is not the
// blank space.
std::string spokenColumn(const HourColumnView& view) {
    std::string spoken =
        view.column().label + ", " + title(view.column().condition) + ", " + view.temperature();
    if (view.precipitation() && *view.precipitation() != " ") spoken += ", " + *view.precipitation();
    return spoken;
}

}  // namespace

HourColumnView::HourColumnView(HourColumn column, const WeatherUnits& units, bool showsPrecipitation,
                               QWidget* parent)
    : CanvasWidget(parent),
      column_(std::move(column)),
      temperature_(WeatherFormat::temperature(column_.temperature, units, 0)) {
    if (showsPrecipitation)
        precipitation_ = precipitationText(column_.precipitationProbability).value_or(" ");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The name is set after the precipitation line, because spokenColumn reads it.
    setAccessibleName(QString::fromStdString(spokenColumn(*this)));
}

QSize HourColumnView::sizeHint() const {
    return {static_cast<int>(VNWeather::hourColumnWidth),
            static_cast<int>(std::ceil(columnHeight(precipitation_.has_value())))};
}

void HourColumnView::paint(Canvas& canvas, AppearanceVariant appearance, double scale) const {
    const double width = VNWeather::hourColumnWidth;
    // Each line is centred by its advance, and placed by baseline at its top plus the font's
    // ascender.
    const auto centred = [&](std::string_view text, const FontSpec& font, double top, Color color) {
        const double baseline = top + WeatherPainting::ascender(font);
        WeatherPainting::text(canvas, text, (width - WeatherPainting::advance(text, font)) / 2, baseline,
                              font, color);
    };
    double top = columnPadding;
    // The hour label is shrunk to fit the column, down to 0.8 of the detail font.
    const FontSpec label = WeatherPainting::fitting(column_.label, VNFont::detail, width, 0.8);
    // A shrunk label is centred within the detail line's height so the lines below stay in place:
    // a 16-point line and a 13-point label start 1.5 points lower.
    const double labelTop =
        top + (WeatherPainting::lineHeight(VNFont::detail) - WeatherPainting::lineHeight(label)) / 2;
    centred(column_.label, label, labelTop,
            (column_.isCurrent ? primaryText : VNColor::textSecondary).resolve(appearance));
    top += WeatherPainting::lineHeight(VNFont::detail) + columnSpacing;
    WeatherPainting::symbol(canvas, symbolName(column_.condition, column_.isDaylight), hourlyStripSymbolSize,
                            width / 2, top + symbolFrame / 2, scale, appearance);
    top += symbolFrame + columnSpacing;
    centred(temperature_, VNFont::gaugeValue, top, primaryText.resolve(appearance));
    top += WeatherPainting::lineHeight(VNFont::gaugeValue) + columnSpacing;
    if (precipitation_)
        centred(*precipitation_, VNFont::caption, top, VNWeather::precipitationText.resolve(appearance));
}

void HourColumnView::draw(Canvas& canvas, Size, AppearanceVariant appearance) const {
    paint(canvas, appearance, paintScale());
}

HourlyStrip::HourlyStrip(std::vector<HourColumn> columns, const WeatherUnits& units, LabelText title,
                         std::optional<Open> open, const ViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), open_(std::move(open)), card_(new Card(std::move(title))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(card_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // In a still rendering, HourColumn::shown picks the columns and the strip does not scroll.
    const bool still = environment.weatherStaticRendering;
    const std::span<const HourColumn> shown = HourColumn::shown(columns, still);
    // Whether the precipitation row appears is decided over the shown columns only, so every
    // column has the same height.
    showsPrecipitation_ = HourColumn::showsPrecipitation(shown);
    scrolls_ = !still;
    // The row is one column width per shown column, with no spacing between them.
    const double rowWidth = static_cast<double>(shown.size()) * VNWeather::hourColumnWidth;
    const double height = columnHeight(showsPrecipitation_);
    viewport_ = new StripViewport(*this, rowWidth, height, scrolls_);
    row_ = new QWidget(viewport_);
    row_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        auto* view = new HourColumnView(shown[i], units, showsPrecipitation_, row_);
        // Each column's x is rounded from its index times the column width, so rounding error does
        // not add up across the row.
        view->setGeometry(static_cast<int>(std::lround(static_cast<double>(i) * VNWeather::hourColumnWidth)),
                          0, static_cast<int>(VNWeather::hourColumnWidth),
                          static_cast<int>(std::ceil(height)));
        views_.push_back(view);
    }
    // The row covers all columns; the viewport clips what lies beyond its own width.
    row_->resize(static_cast<int>(std::ceil(rowWidth)), static_cast<int>(std::ceil(height)));
    card_->addContent(viewport_);
    // Only a card with `open` registers its panel anchor and shows the pointing cursor.
    if (open_) {
        sidePanelAnchor(this, std::string(WeatherPanelAnchor::hours), environment);
        setCursor(Qt::PointingHandCursor);
    }
}

double HourlyStrip::maximumOffset() const {
    if (row_ == nullptr || viewport_ == nullptr) return 0;
    // Zero when the viewport is at least as wide as the row; for a 1056-point row in a 292-point
    // viewport it is 764.
    return std::max(0, row_->width() - viewport_->width());
}

void HourlyStrip::setOffset(double offset) {
    // Any explicit scroll, including a drag or the wheel, forgets the start column.
    start_.reset();
    offset_ = std::clamp(offset, 0.0, maximumOffset());
    placeRow();
}

void HourlyStrip::startAtColumn(std::size_t index) {
    const double start = static_cast<double>(index) * VNWeather::hourColumnWidth;
    // setOffset clears start_, so the start is stored after it, and only for a strip that scrolls.
    setOffset(start);
    if (scrolls_) start_ = start;
}

void HourlyStrip::viewportResized() {
    if (row_ == nullptr) return;
    // A start column clamped while the viewport was wide is applied in full once a narrower
    // viewport allows it.
    const double wanted = start_.value_or(offset_);
    offset_ = std::clamp(wanted, 0.0, maximumOffset());
    placeRow();
}

// The row moves left by the rounded offset, so offset 764 puts it at x -764.
void HourlyStrip::placeRow() { row_->move(-static_cast<int>(std::lround(offset_)), 0); }

void HourlyStrip::tap() {
    // Nothing happens without an `open` callback or when the callback is empty.
    if (open_ && *open_) (*open_)(std::string(WeatherPanelAnchor::hours));
}

void HourlyStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    pressed_ = true;
}

// Moves are accepted so they do not reach parent widgets during a press on the card.
void HourlyStrip::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void HourlyStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    event->accept();
    pressed_ = false;
    // The card opens only when the release is inside the strip.
    if (rect().contains(event->position().toPoint())) tap();
}

}  // namespace varnel
