/*
 * Draws the rows of the Next days card and lays them out in a column floating over the card. Each
 * DailyRowView measures and paints one day on a canvas: a first line as tall as its tallest item,
 * then the wrapped summary. DailyCards builds one row per forecast day with hairline dividers
 * between them and reserves their total height with a placeholder inside the card. Its event
 * filter keeps the column 6 points left of the placeholder and 12 points wider, lays the rows out
 * again when the placeholder resizes, and turns a left press and release inside one row into a
 * tap.
 */
#include "UI/Qt/Weather/DailyCards.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include "Foundation/LocaleSource.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/Divider.h"
#include "UI/Qt/Dropdown/SelectionBackground.h"
#include "UI/Qt/Dropdown/SidePanelAnchor.h"
#include "UI/Qt/Weather/WeatherPainting.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel {

namespace {

constexpr double rowPadding = 6;
constexpr double dailyCardsRowSpacing = 3;
constexpr double itemSpacing = 8;
constexpr double minimumGap = 4;
constexpr double dividerPadding = 2;
constexpr FontSpec dayFont{VNFont::label.size, FontWeight::semibold, VNFont::label.tabularDigits,
                           VNFont::label.design};

// The tallest of the day symbol, the day name and the temperatures, so each can be centred on this
// line.
double firstLineHeight() {
    return std::max({WeatherSymbol("sun.max.fill", VNWeather::daySymbolSize).imageSize().height,
                     WeatherPainting::lineHeight(dayFont), WeatherPainting::lineHeight(VNFont::gaugeValue)});
}

// Spoken order is condition, day, coverage, precipitation, low, high, summary, each optional part
// left out when absent; coverage is spoken even where paint leaves it out.
std::string spokenRow(const DailyRow& row) {
    std::string spoken = row.conditionTitle + ", " + row.dayName;
    if (row.coverage) spoken += ", " + *row.coverage;
    if (row.precipitation) spoken += ", " + *row.precipitation;
    spoken += ", " + row.low + ", " + row.high;
    if (!row.summary.empty()) spoken += ", " + row.summary;
    return spoken;
}

}  // namespace

DailyRowView::DailyRowView(DailyRow row, bool opens, QWidget* parent)
    : CanvasWidget(parent), row_(std::move(row)), opens_(opens) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(spokenRow(row_)));
    if (opens_) setCursor(Qt::PointingHandCursor);
}

// Example: a first line of 20 and a summary wrapping to 2 detail lines of 15 give 12 + 20 + 3 + 30
// = 65; lines wrap at the width less both paddings, as in paint.
double DailyRowView::height(double width) const {
    double height = 2 * rowPadding + firstLineHeight();
    if (!row_.summary.empty()) {
        // The whole summary, on as many lines as it needs: nowhere else shows it.
        const auto lines = WeatherPainting::lines(row_.summary, VNFont::detail, width - 2 * rowPadding);
        height += dailyCardsRowSpacing +
                  static_cast<double>(lines.size()) * WeatherPainting::lineHeight(VNFont::detail);
    }
    return height;
}

QSize DailyRowView::sizeHint() const {
    // The content width plus both paddings, the same width DailyCards lays the rows out at.
    const double width = WeatherPainting::cardContentWidth() + 2 * rowPadding;
    return {static_cast<int>(width), static_cast<int>(std::ceil(height(width)))};
}

void DailyRowView::paint(Canvas& canvas, AppearanceVariant appearance, double scale) const {
    const double width = this->width();
    const double lineHeight = firstLineHeight();
    // middle is the first line's centre; baselineFor centres each font's line box on it and adds
    // the ascender, so texts of different sizes share one centre line.
    const double middle = rowPadding + lineHeight / 2;
    const auto baselineFor = [&](const FontSpec& font) {
        return middle - WeatherPainting::lineHeight(font) / 2 + WeatherPainting::ascender(font);
    };
    double x = rowPadding;
    WeatherPainting::symbol(canvas, row_.symbol, VNWeather::daySymbolSize, x + symbolFrame / 2, middle, scale,
                            appearance);
    x += symbolFrame + itemSpacing;
    // The trailing items, from the right edge.
    double right = width - rowPadding;
    const double highRight = right;
    right -= temperatureFrame + itemSpacing;
    const double lowRight = right;
    right -= temperatureFrame;
    std::optional<double> precipitationX;
    if (row_.precipitation) {
        right -= itemSpacing + WeatherPainting::advance(*row_.precipitation, VNFont::caption);
        precipitationX = right;
    }
    const double nameEnd = right - minimumGap - itemSpacing;
    const FontSpec nameFont = dayFont;
    WeatherPainting::text(canvas, row_.dayName, x, baselineFor(nameFont), nameFont,
                          primaryText.resolve(appearance));
    x += WeatherPainting::advance(row_.dayName, nameFont) + itemSpacing;
    // Shown only where it fits whole before the precipitation and the temperatures (its words are
    // spoken either way).
    if (row_.coverage && x + WeatherPainting::advance(*row_.coverage, VNFont::detail) <= nameEnd)
        WeatherPainting::text(canvas, *row_.coverage, x, baselineFor(VNFont::detail), VNFont::detail,
                              VNColor::textSecondary.resolve(appearance));
    if (precipitationX)
        WeatherPainting::text(canvas, *row_.precipitation, *precipitationX, baselineFor(VNFont::caption),
                              VNFont::caption, VNWeather::precipitationText.resolve(appearance));
    WeatherPainting::text(canvas, row_.low, lowRight - WeatherPainting::advance(row_.low, VNFont::gaugeValue),
                          baselineFor(VNFont::gaugeValue), VNFont::gaugeValue,
                          VNWeather::lowText.resolve(appearance));
    WeatherPainting::text(
        canvas, row_.high, highRight - WeatherPainting::advance(row_.high, VNFont::gaugeValue),
        baselineFor(VNFont::gaugeValue), VNFont::gaugeValue, primaryText.resolve(appearance));
    if (row_.summary.empty()) return;
    // Starts under the first line and the row spacing, stepping by the detail line height, as
    // height() counts it.
    double top = rowPadding + lineHeight + dailyCardsRowSpacing;
    for (const std::string& line :
         WeatherPainting::lines(row_.summary, VNFont::detail, width - 2 * rowPadding)) {
        WeatherPainting::text(canvas, line, rowPadding, top + WeatherPainting::ascender(VNFont::detail),
                              VNFont::detail, VNColor::textSecondary.resolve(appearance));
        top += WeatherPainting::lineHeight(VNFont::detail);
    }
}

void DailyRowView::draw(Canvas& canvas, Size, AppearanceVariant appearance) const {
    paint(canvas, appearance, paintScale());
}

DailyCards::DailyCards(const std::vector<DailyForecast>& days, std::string_view timeZoneID,
                       const WeatherUnits& units, Date now, std::optional<Date> highlighted,
                       std::optional<Open> open, const ViewEnvironment& environment, QWidget* parent)
    : QWidget(parent),
      card_(new Card(LabelText::verbatim(weatherText("Next days")))),
      open_(std::move(open)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(card_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The rows stand 6 points wider than the card's contents on each side: they float over a
    // placeholder of the contents' width in the card's column, following it.
    column_ = new QWidget(card_);
    const std::vector<DailyRow> rows =
        DailyRow::of(days, timeZoneID, units, now, highlighted, LocaleSource::current().name());
    // Dividers precede every row but the first, so dividers_[i - 1] sits above rows_[i].
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) dividers_.push_back(new Divider(0.5, column_));
        auto* view = new DailyRowView(rows[i], open_.has_value());
        // The view is wrapped in a selection background moved into the column; placeRows sizes
        // each view's parent widget, and the filter on the view catches its clicks.
        SelectionBackground* background = vnSelected(view, rows[i].isHighlighted);
        background->setParent(column_);
        if (open_) sidePanelAnchor(background, rows[i].anchor, environment);
        view->installEventFilter(this);
        rows_.push_back(view);
    }
    placeholder_ = new QWidget;
    placeholder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const double width = WeatherPainting::cardContentWidth();
    placeholder_->setMinimumWidth(1);
    // Reserves the rows' total height at the content width plus both paddings; the filter lays the
    // rows out again when the placeholder's width changes.
    placeholder_->setFixedHeight(static_cast<int>(std::ceil(placeRows(width + 2 * rowPadding))));
    placeholder_->installEventFilter(this);
    card_->addContent(placeholder_);
    // Stacks the column above its sibling widgets in the card.
    column_->raise();
}

// Example with rows 40 and 52 high: the first at 0, the divider at 42, the second at 45, so the
// column and the returned height are 97.
double DailyCards::placeRows(double width) {
    double top = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) {
            dividers_[i - 1]->setGeometry(0, static_cast<int>(std::lround(top + dividerPadding)),
                                          static_cast<int>(width), 1);
            top += 1 + 2 * dividerPadding;
        }
        const int height = static_cast<int>(std::ceil(rows_[i]->height(width)));
        rows_[i]->parentWidget()->setGeometry(0, static_cast<int>(std::lround(top)), static_cast<int>(width),
                                              height);
        top += height;
    }
    column_->resize(static_cast<int>(width), static_cast<int>(std::ceil(top)));
    return top;
}

void DailyCards::tap(std::size_t index) {
    // Nothing happens for an index out of range or a card without open or with an empty one.
    if (index >= rows_.size() || !open_ || !*open_) return;
    (*open_)(rows_[index]->row().day, rows_[index]->row().anchor);
}

bool DailyCards::eventFilter(QObject* watched, QEvent* event) {
    if (watched == placeholder_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QRect frame = placeholder_->geometry();
        // Moved 6 points left of the placeholder, so the rows overhang the contents by 6 on each
        // side.
        column_->move(frame.x() - static_cast<int>(rowPadding), frame.y());
        if (event->type() == QEvent::Resize) {
            // Narrower contents (a scroll bar beside them) wrap the summaries anew.
            const int height = static_cast<int>(std::ceil(placeRows(frame.width() + 2 * rowPadding)));
            // Set only on change: setting the height resizes the placeholder again, and the equal
            // height found then ends the cycle.
            if (height != placeholder_->height()) placeholder_->setFixedHeight(height);
        }
        return false;
    }
    const auto found = std::find(rows_.begin(), rows_.end(), watched);
    if (found == rows_.end()) return false;
    const auto index = static_cast<std::size_t>(found - rows_.begin());
    if (event->type() == QEvent::MouseButtonPress) {
        // A left press records the row and is consumed; other buttons pass on.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        pressed_ = index;
        event->accept();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A tap needs the left button released inside the row that was pressed; pressed_ is
        // cleared on every release over a row, and only a tap is consumed.
        const bool tapped = pressed_ == index && mouse->button() == Qt::LeftButton &&
                            rows_[index]->rect().contains(mouse->position().toPoint());
        pressed_.reset();
        if (tapped) tap(index);
        return tapped;
    }
    return false;
}

}  // namespace varnel
