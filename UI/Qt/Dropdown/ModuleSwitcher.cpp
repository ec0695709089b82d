/*
 * Draws the module switcher row and its buttons and exposes them to assistive technology. Each
 * button holds its kind, a selected flag fixed at construction (nothing here changes it) and the
 * row's `onSelect` callback; a click or the accessible press action calls that callback with the
 * kind, except on the selected button. The row draws only its track capsule, and `resizeEvent`
 * places the buttons: the selected one at its natural width, the others splitting what is left.
 * Building the first row installs a factory, once per process, that gives Qt the accessible
 * interfaces for both widget types.
 */
#include "UI/Qt/Dropdown/ModuleSwitcher.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

constexpr FontSpec buttonFont{12, FontWeight::semibold, false, FontDesign::standard};
// Multiplies the alpha of the resolved track colour; an opaque track ends up at alpha 0.7.
constexpr double trackOpacity = 0.7;
constexpr double shadowOpacity = 0.12;
// Shadow offset and radius are in points. With radius 1, the outer shadow pill of a 100 × 22 chip
// is {-0.5, 0, 101, 23}, so it shows half a point past each side and one point below the chip.
constexpr double shadowOffset = 0.5;
constexpr double shadowRadius = 1;

// Only alpha changes; red, green and blue stay as resolved for the appearance.
Color withOpacity(Color color, double opacity) {
    color.alpha *= opacity;
    return color;
}

/// A switcher button to assistive technology: a button named by its module, selectable, selected when
/// it shows the open module, pressed by its one action.
class SwitcherButtonAccessible final : public QAccessibleWidget {
public:
    explicit SwitcherButtonAccessible(ModuleSwitcherButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    // Starts from the widget's own state and adds selectable and selected, so a screen reader can
    // announce which module is open.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isSelected();
        return state;
    }
    // The single action is "press". It goes through `click`, so pressing the selected button does
    // nothing, just like a mouse click.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) button()->click();
    }

private:
    ModuleSwitcherButton* button() const { return static_cast<ModuleSwitcherButton*>(widget()); }
};

// Qt asks each installed factory for an object's interface. Returning null for any other object
// lets Qt go on to other factories and its defaults.
QAccessibleInterface* switcherAccessible(const QString&, QObject* object) {
    if (auto* button = dynamic_cast<ModuleSwitcherButton*>(object))
        return new SwitcherButtonAccessible(button);
    if (auto* row = dynamic_cast<ModuleSwitcher*>(object))
        return new QAccessibleWidget(row, QAccessible::Grouping);
    return nullptr;
}

// A function-local static is initialised only once, even with concurrent callers, so the factory
// is installed a single time no matter how many rows are built.
void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&switcherAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace

ModuleSwitcherButton::ModuleSwitcherButton(ModuleKind kind, bool selected,
                                           std::function<void(ModuleKind)> onSelect, QWidget* parent)
    : CanvasWidget(parent), kind_(kind), selected_(selected), onSelect_(std::move(onSelect)) {
    const QString name = QString::fromStdString(title(kind));
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::ArrowCursor);
}

// Clicking the already-selected button does not call the callback, and an empty callback is never
// invoked.
void ModuleSwitcherButton::click() {
    if (selected_ || !onSelect_) return;
    onSelect_(kind_);
}

// A selected button's width is its padding, symbol, gap and title. With a 14-point symbol and a
// 40-point title that is 2·10 + 14 + 5 + 40 = 79.
double ModuleSwitcherButton::naturalWidth() const {
    const double symbol = SymbolTable::size(symbolName(kind_), buttonFont.size).width;
    if (!selected_) return symbol;
    return 2 * selectedPadding + symbol + titleGap + widgetMeasurer().advance(title(kind_), buttonFont);
}

// The 1e-6 is subtracted before `ceil` so float noise does not round up a whole width:
// 79.0000000001 gives 79, while 79.3 gives 80.
QSize ModuleSwitcherButton::sizeHint() const {
    return {static_cast<int>(std::ceil(naturalWidth() - 1e-6)), static_cast<int>(buttonHeight)};
}

void ModuleSwitcherButton::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    if (selected_) {
        // The chip's shadow: a soft edge under the capsule, half a point down.
        CanvasPath shadow;
        // The shadow is two layers. First a wider pill at half opacity (0.06), then one the chip's
        // size, half a point down, at 0.12. The chip is filled last so it covers both.
        shadow.addPill({-shadowRadius / 2, shadowOffset - shadowRadius / 2, size.width + shadowRadius,
                        size.height + shadowRadius});
        canvas.setFillColor(Color::black(shadowOpacity / 2));
        canvas.fillPath(shadow);
        CanvasPath closeShadow;
        closeShadow.addPill({0, shadowOffset, size.width, size.height});
        canvas.setFillColor(Color::black(shadowOpacity));
        canvas.fillPath(closeShadow);
        CanvasPath chip;
        chip.addPill({0, 0, size.width, size.height});
        canvas.setFillColor(VNColor::chipSelected.resolve(appearance));
        canvas.fillPath(chip);
    }
    const Color color = (selected_ ? textTint(kind_) : VNColor::textOnTrack).resolve(appearance);
    const std::string_view name = symbolName(kind_);
    // The symbol image can be empty. In that case the table size still holds its space, so the
    // title sits where it would if the image were drawn.
    const Bitmap& image = widgetSymbols().image(name, color, paintScale(), buttonFont.size);
    const Size symbol = image.isEmpty() ? SymbolTable::size(name, buttonFont.size) : image.pointSize();
    // At natural width, `left` is exactly `selectedPadding`: (79 − 59) / 2 = 10. A wider
    // unselected button centres its symbol in the share it was given.
    const double contentWidth = selected_ ? naturalWidth() - 2 * selectedPadding : symbol.width;
    const double left = (size.width - contentWidth) / 2;
    if (!image.isEmpty())
        canvas.drawImage(image, {left, (size.height - symbol.height) / 2, symbol.width, symbol.height});
    if (selected_) {
        const double top = (size.height - widgetMeasurer().lineHeight(buttonFont)) / 2;
        canvas.drawText(title(kind_), Point{left + symbol.width + titleGap, top}, buttonFont, color);
    }
}

void ModuleSwitcherButton::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the release inside the button, so pressing and dragging off cancels it. The
    // base handler still runs either way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
    CanvasWidget::mouseReleaseEvent(event);
}

ModuleSwitcher::ModuleSwitcher(std::vector<ModuleKind> kinds, ModuleKind selected,
                               std::function<void(ModuleKind)> onSelect, QWidget* parent)
    : CanvasWidget(parent) {
    // Installed before any interface is queried, so Qt finds the factory for this row and its
    // buttons.
    installAccessibility();
    setAccessibleName(
        QString::fromStdString(varnel::tr("Modules", "Modules", "Accessibility label of the module row")));
    for (ModuleKind kind : kinds)
        buttons_.push_back(new ModuleSwitcherButton(kind, kind == selected, onSelect, this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Natural row width is the margins, every button's natural width, and a gap between each pair. For
// buttons of 79, 14 and 14 that is 2 + 79 + 2 + 14 + 2 + 14 + 2 = 115; the height is 22 + 4 = 26.
QSize ModuleSwitcher::sizeHint() const {
    double width = 2 * margin;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        width += buttons_[i]->naturalWidth() + (i > 0 ? spacing : 0);
    return {static_cast<int>(std::ceil(width - 1e-6)),
            static_cast<int>(ModuleSwitcherButton::buttonHeight + 2 * margin)};
}

void ModuleSwitcher::resizeEvent(QResizeEvent* event) {
    CanvasWidget::resizeEvent(event);
    // Without this return, `buttons_.size() - 1` would wrap around on an empty row.
    if (buttons_.empty()) return;
    double fixed = 0;
    std::size_t stretching = 0;
    for (const auto* button : buttons_) {
        if (button->isSelected())
            fixed += button->naturalWidth();
        else
            ++stretching;
    }
    const double inner = width() - 2 * margin - spacing * static_cast<double>(buttons_.size() - 1);
    // What is left after the selected widths is split evenly, never below zero. Take width 200
    // with a 79-point selected button and two others: inner = 200 − 4 − 4 = 192, so each share is
    // (192 − 79) / 2 = 56.5.
    const double share = stretching > 0 ? std::max(inner - fixed, 0.0) / static_cast<double>(stretching) : 0;
    double x = margin;
    for (auto* button : buttons_) {
        const double w = button->isSelected() ? button->naturalWidth() : share;
        // Each edge is rounded from the running x, not from the width, so neighbours meet without
        // drift. In the 200-wide example the buttons cover 2–81, 83–140 and 142–198.
        const int left = static_cast<int>(std::lround(x));
        button->setGeometry(left, static_cast<int>(margin), static_cast<int>(std::lround(x + w)) - left,
                            static_cast<int>(ModuleSwitcherButton::buttonHeight));
        x += w + spacing;
    }
}

void ModuleSwitcher::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CanvasPath capsule;
    capsule.addPill({0, 0, size.width, size.height});
    canvas.setFillColor(withOpacity(VNColor::track.resolve(appearance), trackOpacity));
    canvas.fillPath(capsule);
}

}  // namespace varnel
