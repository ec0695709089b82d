/*
 * Builds the cards of the weather day panel: an hourly placeholder, sun and moon, twilight, blue
 * and golden hours, and the provider attribution. Each card is a titled Card whose contents are
 * DayPanelBlocks, fixed-height widgets painted by a lambda and given a label string. The lambda
 * receives the canvas, the laid-out size, the appearance and the scale, and DayPanelGroup rows and
 * columns arrange the blocks. Text widths are measured once at build time and captured by value.
 * Positions that depend on the final width are computed inside the lambdas from size.width.
 */
#include "UI/Qt/Weather/WeatherDayCards.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include "Foundation/WeatherTexts.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Dropdown/TextLines.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/PlainTextButton.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/Weather/DayPanelBlock.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherFormat.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel::WeatherDayCards {

namespace {

// Card contents are as wide as a DayPanelBlock's content, and the wrapped text blocks wrap to this
// width.
constexpr double width = DayPanelBlock::contentWidth;
constexpr double symbolFrame = 16;
constexpr double columnSpacing = 2;
constexpr double weatherDayCardsRowSpacing = 10;
// This is the horizontal gap between the columns of the sun row and of the moon row.
constexpr double eventGap = 8;

const TextMeasurer& measurer() { return widgetMeasurer(); }
double lineOf(const FontSpec& font) { return measurer().lineHeight(font); }
double textWidth(std::string_view text, const FontSpec& font) { return measurer().advance(text, font); }

Card* titled(std::string_view english) { return new Card(LabelText::verbatim(weatherText(english))); }

void centredText(Canvas& canvas, const std::string& text, double centre, double y, const FontSpec& font,
                 Color color) {
    // The text is centred by measuring it: a text 40 points wide with a centre of 30 starts at x =
    // 10.
    canvas.drawText(text, Point{centre - textWidth(text, font) / 2, y}, font, color);
}

// The height of an event column: symbol frame, time, title.
double eventHeight() {
    // This must match drawEvent, which places the time at symbolFrame + columnSpacing and the
    // title one value line and one more spacing below that.
    return symbolFrame + columnSpacing + lineOf(VNFont::value) + columnSpacing + lineOf(VNFont::caption);
}

// One event column centred in a column `columnWidth` wide.
void drawEvent(Canvas& canvas, const WeatherDayPanelModel::SunEvent& event, double columnWidth,
               AppearanceVariant appearance, double scale) {
    const double centre = columnWidth / 2;
    const WeatherSymbol symbol(event.symbol, VNWeather::eventSymbolSize);
    const Size size = symbol.imageSize();
    // The symbol is centred in the 16-point frame, so a 12-point-tall symbol sits 2 points below
    // the frame's top.
    symbol.draw(canvas, widgetSymbols(), {centre - size.width / 2, (symbolFrame - size.height) / 2}, scale,
                appearance);
    double y = symbolFrame + columnSpacing;
    centredText(canvas, event.time, centre, y, VNFont::value, primaryText.resolve(appearance));
    y += lineOf(VNFont::value) + columnSpacing;
    centredText(canvas, event.title, centre, y, VNFont::caption, VNColor::textSecondary.resolve(appearance));
}

// An event column that takes the width it is offered, its contents centred.
DayPanelBlock* eventBlock(const WeatherDayPanelModel::SunEvent& event) {
    // The event is captured by value, so the block can still draw after the model it came from is
    // gone.
    auto* block = new DayPanelBlock(
        eventHeight(),
        [event](Canvas& canvas, Size size, AppearanceVariant appearance, double scale) {
            drawEvent(canvas, event, size.width, appearance, scale);
        },
        event.title + ", " + event.time);
    // A zero minimum width lets the row's layout give the column only its stretch share, however
    // narrow that is.
    block->setMinimumWidth(0);
    return block;
}

QWidget* row(std::initializer_list<QWidget*> children, double spacing, Qt::Alignment alignment) {
    auto* widget = new DayPanelGroup;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    // The spacing is truncated to whole pixels, so 2.5 becomes 2.
    layout->setSpacing(static_cast<int>(spacing));
    for (QWidget* child : children)
        layout->addWidget(child, 1, alignment);
    return widget;
}

// Widgets one under the other, `spacing` apart, as wide as a card's contents.
QWidget* column(const std::vector<QWidget*>& children, double spacing) {
    auto* widget = new DayPanelGroup;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(spacing));
    for (QWidget* child : children)
        layout->addWidget(child);
    return widget;
}

}  // namespace

Card* noHours(const std::string& note) {
    Card* card = titled("Hourly");
    card->addContent(wrappedTextBlock(note, VNFont::detail, VNColor::textSecondary, width, false));
    // The card's name joins the title and the note, so the card is read as a single phrase.
    card->setAccessibleName(QString::fromStdString(weatherText("Hourly") + ", " + note));
    return card;
}

Card* sunMoon(const WeatherDayPanelModel& model) {
    // The model must hold at least three sun events and two moon events, because they are read by
    // index. As an example of the phase width, a content width of 300 with eventGap 8 gives a cap
    // of (300 - 16) / 2 = 142, so a widest text of 60.3 points gives ceil(60.3) = 61.
    Card* card = titled("Sun & Moon");
    // The phase column comes first: as wide as its texts (at most half the row), the event columns
    // sharing what is left.
    const double phaseWidth = std::ceil(std::min(
        std::max({textWidth(model.moonPhase, VNFont::caption),
                  textWidth(model.moonIllumination, VNFont::value), VNWeather::moonPhaseSymbol.size}),
        (width - 2 * eventGap) / 2));
    // The sun row centres its columns vertically, while the moon row aligns them to the top
    // because the phase column can be taller than the event columns.
    QWidget* sunRow =
        row({eventBlock(model.sunEvents[0]), eventBlock(model.sunEvents[1]), eventBlock(model.sunEvents[2])},
            eventGap, Qt::AlignVCenter);
    // The phase: its symbol in sky text, the lit share, the phase's title on up to two lines.
    std::vector<std::string> phaseLines =
        wrappedLines(model.moonPhase, phaseWidth, VNFont::caption, measurer());
    // Only two lines of the phase title are kept; any third or later lines are dropped.
    if (phaseLines.size() > 2) phaseLines.resize(2);
    // With one phase line the phase column is exactly eventHeight(); with two lines it is one
    // caption line taller.
    const double phaseHeight = symbolFrame + columnSpacing + lineOf(VNFont::value) + columnSpacing +
                               static_cast<double>(phaseLines.size()) * lineOf(VNFont::caption);
    auto* phase = new DayPanelBlock(
        phaseHeight,
        [symbol = model.moonSymbol, share = model.moonIllumination, phaseLines](
            Canvas& canvas, Size size, AppearanceVariant appearance, double scale) {
            const double centre = size.width / 2;
            const Size image = SymbolTable::size(symbol, VNWeather::moonPhaseSymbol.size);
            drawMonochromeSymbol(canvas, widgetSymbols(), symbol, VNWeather::moonPhaseSymbol.size,
                                 {centre - image.width / 2, (symbolFrame - image.height) / 2},
                                 VNWeather::skyText.resolve(appearance), scale);
            double y = symbolFrame + columnSpacing;
            centredText(canvas, share, centre, y, VNFont::value, primaryText.resolve(appearance));
            y += lineOf(VNFont::value) + columnSpacing;
            for (const std::string& line : phaseLines) {
                centredText(canvas, line, centre, y, VNFont::caption,
                            VNColor::textSecondary.resolve(appearance));
                y += lineOf(VNFont::caption);
            }
        },
        model.moonPhase + ", " + model.moonIllumination);
    // phaseWidth is already whole after ceil, so the cast loses nothing. Fixing the width keeps
    // the phase column at its measured size while the two moon events share the rest of the row.
    phase->setFixedWidth(static_cast<int>(phaseWidth));
    QWidget* moonRow = row({eventBlock(model.moonEvents[0]), phase, eventBlock(model.moonEvents[1])},
                           eventGap, Qt::AlignTop);
    card->addContent(
        column({sunRow, moonRow,
                wrappedTextBlock(model.daylightLine, VNFont::detail, VNColor::textSecondary, width, true)},
               weatherDayCardsRowSpacing));
    return card;
}

Card* twilight(const WeatherDayPanelModel& model) {
    Card* card = titled("Twilight");
    constexpr double gap = 10;
    constexpr double headerSymbol = 10;
    const std::string dawn = weatherText("Dawn");
    const std::string dusk = weatherText("Dusk");
    // The dusk column is as wide as the widest of its header (symbol, 2-point gap, word) and every
    // dusk time. Dusk times right-align at the block's edge, and dawn times right-align duskWidth
    // + gap to the left of it.
    double duskWidth = headerSymbol + 2 + textWidth(dusk, VNFont::caption);
    for (const WeatherDayPanelModel::TwilightRow& each : model.twilight) {
        duskWidth = std::max(duskWidth, textWidth(each.dusk, VNFont::value));
    }
    // The times stand at the right edge, whatever width the card is given.
    auto* header = new DayPanelBlock(
        lineOf(VNFont::caption),
        [dawn, dusk, duskWidth](Canvas& canvas, Size size, AppearanceVariant appearance, double scale) {
            const double duskRight = size.width;
            const double dawnRight = size.width - duskWidth - gap;
            const Color color = VNColor::textSecondary.resolve(appearance);
            // Each label is right-aligned at `right`, with its symbol 2 points left of the text
            // and centred on the caption line.
            const auto label = [&](const std::string& text, std::string_view symbol, double right) {
                const double textLeft = right - textWidth(text, VNFont::caption);
                const Size image = SymbolTable::size(symbol, headerSymbol);
                drawMonochromeSymbol(
                    canvas, widgetSymbols(), symbol, headerSymbol,
                    {textLeft - 2 - image.width, (lineOf(VNFont::caption) - image.height) / 2}, color, scale);
                canvas.drawText(text, Point{textLeft, 0}, VNFont::caption, color);
            };
            label(dawn, "sunrise", dawnRight);
            label(dusk, "sunset", duskRight);
        },
        {});
    std::vector<QWidget*> rows{header};
    // Each row is as tall as the taller of the label and value lines, and each text is centred
    // vertically within that height.
    const double rowHeight = std::max(lineOf(VNFont::label), lineOf(VNFont::value));
    for (const WeatherDayPanelModel::TwilightRow& each : model.twilight) {
        rows.push_back(new DayPanelBlock(
            rowHeight,
            [each, duskWidth, rowHeight](Canvas& canvas, Size size, AppearanceVariant appearance, double) {
                const double duskRight = size.width;
                const double dawnRight = size.width - duskWidth - gap;
                const Color primary = primaryText.resolve(appearance);
                // Titles start at the left edge; only the times move with the width.
                canvas.drawText(each.title, Point{0, (rowHeight - lineOf(VNFont::label)) / 2}, VNFont::label,
                                primary);
                const double top = (rowHeight - lineOf(VNFont::value)) / 2;
                canvas.drawText(each.dawn, Point{dawnRight - textWidth(each.dawn, VNFont::value), top},
                                VNFont::value, primary);
                canvas.drawText(each.dusk, Point{duskRight - textWidth(each.dusk, VNFont::value), top},
                                VNFont::value, primary);
            },
            each.title + ", " + each.dawn + ", " + each.dusk));
    }
    card->addContent(column(rows, 5));
    return card;
}

Card* goldenHours(const WeatherDayPanelModel& model) {
    Card* card = titled("Blue and golden hours");
    constexpr double spacing = 6;
    std::vector<QWidget*> rows;
    for (std::size_t i = 0; i < model.goldenHours.size(); ++i) {
        const WeatherDayPanelModel::GoldenRow& each = model.goldenHours[i];
        const Size icon = SymbolTable::size("clock", VNWeather::rowSymbol.size);
        const double titleWidth = textWidth(each.title, VNFont::label);
        const double whenWidth = textWidth(each.when, VNFont::detail);
        const double rangeWidth = textWidth(each.range, VNFont::value);
        // The one-line or two-line choice is made here from the measured widths and captured, so
        // the painter never measures again. On two lines, `when` goes under the title, and the row
        // is as tall as both lines or the range, whichever is taller.
        const bool oneLine =
            WeatherDayPanelModel::goldenRowFitsOneLine(icon.width, titleWidth, whenWidth, rangeWidth, width);
        const double height =
            oneLine ? std::max(lineOf(VNFont::label), lineOf(VNFont::value))
                    : std::max(lineOf(VNFont::label) + lineOf(VNFont::detail), lineOf(VNFont::value));
        rows.push_back(new DayPanelBlock(
            height,
            [each, icon, titleWidth, rangeWidth, oneLine, height](
                Canvas& canvas, Size size, AppearanceVariant appearance, double scale) {
                const Color tint = each.tint.resolve(appearance);
                drawMonochromeSymbol(canvas, widgetSymbols(), "clock", VNWeather::rowSymbol.size,
                                     {0, (height - icon.height) / 2}, tint, scale);
                const double left = icon.width + spacing;
                const Color primary = primaryText.resolve(appearance);
                const Color secondary = VNColor::textSecondary.resolve(appearance);
                if (oneLine) {
                    const double top = (height - lineOf(VNFont::label)) / 2;
                    canvas.drawText(each.title, Point{left, top}, VNFont::label, primary);
                    canvas.drawText(each.when,
                                    Point{left + titleWidth + spacing, (height - lineOf(VNFont::detail)) / 2},
                                    VNFont::detail, secondary);
                } else {
                    const double top = (height - lineOf(VNFont::label) - lineOf(VNFont::detail)) / 2;
                    canvas.drawText(each.title, Point{left, top}, VNFont::label, primary);
                    canvas.drawText(each.when, Point{left, top + lineOf(VNFont::label)}, VNFont::detail,
                                    secondary);
                }
                // In both layouts the range is right-aligned to the block's actual width.
                canvas.drawText(each.range,
                                Point{size.width - rangeWidth, (height - lineOf(VNFont::value)) / 2},
                                VNFont::value, primary);
            },
            each.title + " " + each.when + ", " + each.range));
    }
    // The note comes last, under every row.
    rows.push_back(wrappedTextBlock(model.goldenNote, VNFont::detail, VNColor::textSecondary, width, false));
    card->addContent(column(rows, 5));
    return card;
}

QWidget* attribution(const WeatherProviderInfo& provider, bool staticRendering) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(4, 0, 4, 0);
    QWidget* text = nullptr;
    // With static rendering the attribution is plain text; otherwise it is a button that opens the
    // provider's attribution URL through QDesktopServices.
    if (staticRendering) {
        text = new DropdownText(provider.attribution, VNFont::detail, VNWeather::skyText);
    } else {
        text = new PlainTextButton(provider.attribution, VNFont::detail, VNWeather::skyText,
                                   [url = provider.attributionURL] {
                                       QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
                                   });
    }
    layout->addWidget(text);
    // The stretch holds the text at the left edge at its natural width.
    layout->addStretch(1);
    return holder;
}

}  // namespace varnel::WeatherDayCards
