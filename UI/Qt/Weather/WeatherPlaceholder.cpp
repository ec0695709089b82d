/*
 * Builds the placeholder card in one pass in the constructor. The content (symbol, text and style)
 * is derived once from the optional state and the time. It is laid out as the location picker
 * above a centred body, holding the symbol over the wrapped text, inside a single Card. content_
 * and picker_ are kept for the accessors. Every other widget made here is handed on to a layout, a
 * stack or the card.
 */
#include "UI/Qt/Weather/WeatherPlaceholder.h"

#include <QVBoxLayout>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Weather/WeatherPainting.h"
#include "UI/Qt/Weather/WeatherText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Weather/VNWeather.h"

namespace varnel {

namespace {

// Points between the picker and the centred body in the card's column.
constexpr double stackSpacing = 10;
// Points between the symbol and the text inside the body.
constexpr double bodySpacing = 8;
// Points of empty space above and below the body, given as whole-number margins.
constexpr double bodyPadding = 8;

}  // namespace

// The state goes to WeatherPlaceholderContent::of as a pointer, null when absent, so content_
// exists before any widget that reads it is built.
WeatherPlaceholder::WeatherPlaceholder(const WeatherLocation& location,
                                       const std::vector<WeatherLocation>& locations,
                                       LocationPicker::Select select,
                                       const std::optional<WeatherState>& state, Date now,
                                       bool staticRendering, QWidget* parent)
    : QWidget(parent),
      content_(WeatherPlaceholderContent::of(state ? &*state : nullptr, now)),
      picker_(new LocationPicker(location, locations, std::move(select), staticRendering)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* card = new Card(std::nullopt);
    outer->addWidget(card);
    // A fixed vertical policy keeps the placeholder at its hinted height instead of stretching to
    // fill the popover.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    const double width = WeatherPainting::cardContentWidth();
    auto* column = new QWidget;
    StackBox* stack = StackBox::column(stackSpacing, column);
    stack->addWidget(picker_);
    // The symbol and the text, centred across the card's width.
    auto* body = new QWidget;
    StackBox* bodyStack = new StackBox({StackAxis::vertical, bodySpacing, StackAlignment::center}, body);
    body->setContentsMargins(0, static_cast<int>(bodyPadding), 0, static_cast<int>(bodyPadding));
    auto* symbol = new SymbolView(content_.symbol, VNWeather::stateSymbol.size, VNColor::textSecondary);
    // An empty accessible name and the weatherHidden property keep this decorative symbol out of
    // what assistive technology reads; the text below carries the message.
    symbol->setAccessibleName(QString());
    symbol->setProperty("weatherHidden", true);
    bodyStack->addWidget(symbol);
    // Only the error style uses primaryText; the other styles use the secondary text colour.
    auto* text = new WeatherText(
        content_.text, VNFont::label,
        content_.style == WeatherPlaceholderContent::Style::error ? primaryText : VNColor::textSecondary);
    // As wide as the card: the lines, and the symbol above them, stand in its middle.
    text->wrapping(width, true);
    bodyStack->addWidget(text);
    stack->addWidget(body);
    card->addContent(column);
}

}  // namespace varnel
