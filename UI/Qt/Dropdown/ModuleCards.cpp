/*
 * Provides small pieces the dropdown cards share. SymbolTextButton is a one-line text row,
 * optionally led by a symbol, that runs its action on a left-button release inside it. HeroSlot
 * keeps one HeroValue in a baseline-aligned row and replaces it only when the unit changes.
 * fillWithCard lays a Card out to fill a holder widget, and is what the card widgets of the
 * popovers use.
 */
#include "UI/Qt/Dropdown/ModuleCards.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>
#include "UI/Drawing/SymbolTable.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/HeroValue.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/QtSymbolImages.h"

namespace varnel {

SymbolTextButton::SymbolTextButton(std::string text, FontSpec font, AdaptiveColor color,
                                   std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    auto* row = StackBox::row(0, StackAlignment::center, this);
    text_ = new DropdownText(text, font, color, this);
    row->addWidget(text_);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(text));
}

void SymbolTextButton::mouseReleaseEvent(QMouseEvent* event) {
    // The action runs only when the left button is released inside the widget, so dragging out
    // before releasing cancels the click. The event is accepted in every case, so it does not
    // reach the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) action_();
    event->accept();
}

namespace {

constexpr double symbolGap = 5;

/// A system symbol at a font size, in a colour.
class ModuleSymbolView final : public CanvasWidget {
public:
    ModuleSymbolView(std::string name, double fontSize, AdaptiveColor color, QWidget* parent)
        : CanvasWidget(parent), name_(std::move(name)), fontSize_(fontSize), color_(color) {}
    QSize sizeHint() const override {
        const Size size = SymbolTable::size(name_, fontSize_);
        return {static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))};
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        const Bitmap& image =
            widgetSymbols().image(name_, color_.resolve(appearance), paintScale(), fontSize_);
        if (image.isEmpty()) return;
        const Size drawn = image.pointSize();
        // The symbol is drawn against the leading edge, centred vertically, at the image's own
        // point size.
        canvas.drawImage(image, {0, (size.height - drawn.height) / 2, drawn.width, drawn.height});
    }

private:
    std::string name_;
    double fontSize_;
    AdaptiveColor color_;
};

}  // namespace

SymbolTextButton::SymbolTextButton(std::string symbol, std::string text, FontSpec font, AdaptiveColor color,
                                   std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    auto* row = StackBox::row(0, StackAlignment::center, this);
    // The symbol is drawn at the font's size and in the text's colour, so it matches the text
    // beside it.
    row->addWidget(new ModuleSymbolView(std::move(symbol), font.size, color, this));
    row->addGap(symbolGap);
    text_ = new DropdownText(text, font, color, this);
    row->addWidget(text_);
    // A trailing flexible space takes any extra width, so the content stays leading while the
    // button stretches.
    row->addSpacer(0);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(text));
}

HeroSlot::HeroSlot(QWidget* parent) : QWidget(parent) {
    auto* row = StackBox::row(0, StackAlignment::firstBaseline, this);
    hero_ = new HeroValue("", std::nullopt, primaryText, this);
    row->addWidget(hero_);
}

void HeroSlot::set(const std::string& value, const std::optional<std::string>& unit) {
    // A HeroValue gets its unit only when it is built here, so a different unit, including one
    // appearing or vanishing, means a new HeroValue. When the unit is the same, only the value is
    // set.
    if (unit != unit_) {
        auto* row = static_cast<StackBox*>(layout());
        delete hero_;
        hero_ = new HeroValue(value, unit ? std::optional(LabelText::verbatim(*unit)) : std::nullopt,
                              primaryText, this);
        row->addWidget(hero_);
        // The new child is added to a widget that may already be visible, so it is shown
        // explicitly. updateGeometry lets the enclosing layout remeasure the new size.
        hero_->show();
        unit_ = unit;
        updateGeometry();
    } else {
        hero_->setValue(value);
    }
}

Card* fillWithCard(QWidget* holder, Card* card) {
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // The holder expands across the column's width but keeps the card's hinted height.
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return card;
}

}  // namespace varnel
