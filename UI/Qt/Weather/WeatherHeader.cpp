/*
 * Lays out and paints the current-conditions card from values fixed in the constructor: the hero
 * temperature, the condition symbol and title, whether the hour note shows, and the two columns of
 * lines. layout(width) is the one source of positions. sizeHint, resizeEvent (which places the
 * picker child), paint and the tooltip's hit test each call it again, so they agree at a given
 * width. The hero row's parts are aligned on one guide line, and the grid rows are stacked under
 * it, with row 0 shared with the picker.
 */
#include "UI/Qt/Weather/WeatherHeader.h"

#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include "Foundation/WeatherTexts.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/Weather/WeatherPainting.h"
#include "UI/Qt/WeatherHeroFont.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNFormat.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherSymbol.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {

namespace {

constexpr double heroSpacing = 8;
constexpr double heroRaise = 6;
constexpr double weatherHeaderStackSpacing = 6;
constexpr double weatherHeaderRowSpacing = 3;
constexpr double columnGap = 12;
constexpr double lineSpacing = 4;
constexpr std::string_view arrowSymbol = "location.north.fill";

std::string noteText() { return weatherText("Forecast for this hour"); }

}  // namespace

WeatherHeader::WeatherHeader(const WeatherLocation& location, const std::vector<WeatherLocation>& locations,
                             LocationPicker::Select select, const WeatherReport& report,
                             const WeatherUnits& units, Date now, bool staticRendering, QWidget* parent)
    : CanvasWidget(parent),
      picker_(new LocationPicker(location, locations, std::move(select), staticRendering, this)),
      current_(currentNow(report, now)) {
    const CurrentConditions* current = current_ ? &*current_ : nullptr;
    hero_ = WeatherPopoverRules::heroTemperature(current, units);
    const WeatherCondition condition = current ? current->condition : WeatherCondition::unknown;
    // With no current conditions the symbol is the unknown condition's daytime one and the title
    // is the missing-value text.
    symbol_ = std::string(symbolName(condition, current ? current->isDaylight : true));
    conditionTitle_ = current ? title(condition) : std::string(VNFormat::missing);
    showsNote_ = WeatherPopoverRules::showsHourNote(report, current != nullptr, now);
    first_ = WeatherPopoverRules::firstColumnLines(current, units);
    second_ = WeatherPopoverRules::secondColumnLines(current, units, info(report.provider).uvIsClearSky);
    // Only the size of rows_ is used, as the number of grid rows.
    rows_.resize(WeatherPopoverRules::gridRowCount(first_.size(), second_.size()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // One element for assistive technology: the figures and lines in reading order.
    std::string spoken = hero_ + ", " + conditionTitle_;
    if (showsNote_) spoken += ", " + noteText();
    // Row r holds first-column line r-1, since row 0 holds the picker, and second-column line r.
    // With 3 first and 4 second lines, row 0 reads second[0] only, and rows 1 to 3 read first[r-1]
    // then second[r].
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (r >= 1 && r - 1 < first_.size()) spoken += ", " + first_[r - 1].label + " " + first_[r - 1].value;
        if (r < second_.size()) spoken += ", " + second_[r].label + " " + second_[r].value;
    }
    setAccessibleName(QString::fromStdString(spoken));
}

double WeatherHeader::lineWidth(const Line& line) const {
    double width = WeatherPainting::advance(line.label, VNFont::label) + lineSpacing +
                   WeatherPainting::advance(line.value, VNFont::value);
    // An arrow adds a gap and the symbol's width, matching what drawLine advances.
    if (line.arrow) width += lineSpacing + SymbolTable::size(arrowSymbol, VNWeather::ornament.size).width;
    return width;
}

WeatherHeader::Layout WeatherHeader::layout(double width) const {
    Layout result;
    const VNWeather::HeroMetrics& metrics = heroMetrics();
    // The hero row: the temperature, then the symbol over its note, aligned on the hero line.
    const Size symbol = WeatherSymbol(symbol_, VNWeather::heroSymbolSize).imageSize();
    // With the note hidden a one-space string is measured instead, so the stack still keeps a
    // little width.
    const std::string note = showsNote_ ? noteText() : std::string(" ");
    const double noteWidth = WeatherPainting::advance(note, VNFont::detail);
    const double stackWidth = std::max(symbol.width, noteWidth);
    // The hero shrinks to fit beside the stack, down to 0.7 of its size: a hero 200 wide with 150
    // of room gets 0.75, while one that needs 300 stops at 0.7 and overruns.
    result.heroFont =
        WeatherPainting::fitting(hero_, VNWeather::heroTemperature, width - heroSpacing - stackWidth, 0.7);
    const double heroAscent = WeatherPainting::ascender(result.heroFont);
    const double heroGuide = heroAscent * (1 - metrics.capToAscender / 2);
    const double noteGuide = showsNote_ ? -metrics.blockOffset : -metrics.capOffset;
    // Each guide is a part's distance from its top to the shared line, and the line takes the
    // largest. With guides of 30, 12 and 8, line is 30: the hero starts at 0 and the note 22
    // lower.
    const double line = std::max({heroGuide, symbol.height / 2, noteGuide});
    const double heroTop = line - heroGuide;
    const double noteTop = line - noteGuide;
    const double rowBottom =
        std::max({heroTop + WeatherPainting::lineHeight(result.heroFont), line + symbol.height / 2,
                  noteTop + WeatherPainting::lineHeight(VNFont::detail)});
    const double heroWidth = WeatherPainting::advance(hero_, result.heroFont);
    const double stackX = heroWidth + heroSpacing;
    // Every hero-row position is lifted by heroRaise, and the grid below starts from rowBottom
    // less the same amount.
    result.heroBaseline = heroTop + heroAscent - heroRaise;
    result.heroLine = line - heroRaise;
    // The symbol and the note are both right-aligned within the stack, which is as wide as the
    // wider of the two.
    result.symbol = {stackX + stackWidth - symbol.width, line - symbol.height / 2 - heroRaise, symbol.width,
                     symbol.height};
    result.note = {stackX + stackWidth - noteWidth,
                   noteTop + WeatherPainting::ascender(VNFont::detail) - heroRaise};

    // The grid, on the rows' first baselines.
    double top = rowBottom - heroRaise + weatherHeaderStackSpacing;
    const double lineAscent =
        std::max(WeatherPainting::ascender(VNFont::label), WeatherPainting::ascender(VNFont::value));
    const double lineHeight =
        std::max(WeatherPainting::lineHeight(VNFont::label), WeatherPainting::lineHeight(VNFont::value));
    const QSize pickerSize = picker_->sizeHint();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const bool hasFirst = r >= 1 && r - 1 < first_.size();
        const bool hasSecond = r < second_.size();
        double ascent = 0;
        double descent = 0;
        // Row 0 takes the picker's ascent above its baseline and the rest of its height below it,
        // widened by the text fonts if the row also has lines.
        if (r == 0) {
            ascent = picker_->baseline();
            descent = pickerSize.height() - picker_->baseline();
        }
        if (hasFirst || hasSecond) {
            ascent = std::max(ascent, lineAscent);
            descent = std::max(descent, lineHeight - lineAscent);
        }
        Row row{top, ascent + descent, top + ascent};
        // The picker's top is chosen so that its baseline falls on the row's baseline.
        if (r == 0) result.pickerTop = row.baseline - picker_->baseline();
        if (hasFirst) result.cells.push_back({0, row.baseline, &first_[r - 1]});
        // Second-column lines end at the right edge: x is the width less the line's measured
        // width.
        if (hasSecond) result.cells.push_back({width - lineWidth(second_[r]), row.baseline, &second_[r]});
        result.rows.push_back(row);
        top += row.height + weatherHeaderRowSpacing;
    }
    // The spacing added after the last row is taken back.
    result.height = top - weatherHeaderRowSpacing;
    return result;
}

QSize WeatherHeader::sizeHint() const {
    const double width = WeatherPainting::cardContentWidth();
    // The height is rounded up so the layout is never clipped; the width is the card's content
    // width.
    return {static_cast<int>(width), static_cast<int>(std::ceil(layout(width).height))};
}

void WeatherHeader::resizeEvent(QResizeEvent* event) {
    CanvasWidget::resizeEvent(event);
    const Layout placed = layout(width());
    // The picker sits at the left edge at its own hinted size, on row 0 as placed by layout.
    picker_->setGeometry(0, static_cast<int>(std::lround(placed.pickerTop)), picker_->sizeHint().width(),
                         picker_->sizeHint().height());
}

void WeatherHeader::drawLine(Canvas& canvas, const Cell& cell, AppearanceVariant appearance,
                             double scale) const {
    const Line& line = *cell.line;
    double x = cell.x;
    WeatherPainting::text(canvas, line.label, x, cell.baseline, VNFont::label,
                          VNColor::textSecondary.resolve(appearance));
    x += WeatherPainting::advance(line.label, VNFont::label) + lineSpacing;
    WeatherPainting::text(canvas, line.value, x, cell.baseline, VNFont::value,
                          primaryText.resolve(appearance));
    if (!line.arrow) return;
    x += WeatherPainting::advance(line.value, VNFont::value) + lineSpacing;
    const Size arrow = SymbolTable::size(arrowSymbol, VNWeather::ornament.size);
    // Centred on the line's text: the arrow turns the wind's own direction by half a turn.
    const double middle = cell.baseline - WeatherPainting::ascender(VNFont::value) +
                          WeatherPainting::lineHeight(VNFont::value) / 2;
    // Subtracting 180 degrees points the arrow the opposite way from the direction value it is
    // given.
    drawWindArrow(canvas, widgetSymbols(), *line.arrow - 180, {x + arrow.width / 2, middle},
                  VNWeather::ornament.size, VNWeather::skyText.resolve(appearance), scale);
}

void WeatherHeader::paint(Canvas& canvas, AppearanceVariant appearance, double scale) const {
    const Layout placed = layout(width());
    WeatherPainting::text(canvas, hero_, 0, placed.heroBaseline, placed.heroFont,
                          primaryText.resolve(appearance));
    WeatherSymbol(symbol_, VNWeather::heroSymbolSize)
        .draw(canvas, widgetSymbols(), {placed.symbol.x, placed.symbol.y}, scale, appearance);
    if (showsNote_)
        WeatherPainting::text(canvas, noteText(), placed.note.x, placed.note.y, VNFont::detail,
                              VNColor::textSecondary.resolve(appearance));
    for (const Cell& cell : placed.cells)
        drawLine(canvas, cell, appearance, scale);
}

void WeatherHeader::draw(Canvas& canvas, Size, AppearanceVariant appearance) const {
    paint(canvas, appearance, paintScale());
}

bool WeatherHeader::event(QEvent* event) {
    // Only a hover over the symbol's frame, edges included, shows the condition title. Elsewhere
    // the tip is hidden and the event ignored, but it is still reported as handled.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Rect frame = symbolFrame();
        const QPointF at = help->pos();
        if (at.x() >= frame.x && at.x() <= frame.x + frame.width && at.y() >= frame.y &&
            at.y() <= frame.y + frame.height) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(conditionTitle_), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return CanvasWidget::event(event);
}

}  // namespace varnel
