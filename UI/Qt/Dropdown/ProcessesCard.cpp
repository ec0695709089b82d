/*
 * Builds a card that shows or hides a process list. The card has a Hide text button beside its
 * title and, in its body, the list, a Show Top Processes button and a wrapped note; apply sets
 * which of these are visible. The shown state lives in a SettingBinding: refresh reads it, and a
 * press writes it and applies the choice at once. The show button's colour is the tint of the
 * module whose cards hold it, found by walking up the parent chain.
 */
#include "UI/Qt/Dropdown/ProcessesCard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Dropdown/TextLines.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/SingleChildLayout.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Qt/Dropdown/WrappedNote.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr double symbolGap = 6;

// Rounds up with slack for float noise: 40.0000001 gives 40, while 40.2 gives 41.
int processesCardCeiled(double value) { return static_cast<int>(std::ceil(value - 1e-6)); }

// A plain text button: its text in a font and colour token, on the row's baseline; a click anywhere on
// it presses it.
class TextButton final : public CanvasWidget, public StackChild {
public:
    TextButton(std::string title, FontSpec font, AdaptiveColor color, std::function<void()> action,
               QWidget* parent = nullptr)
        : CanvasWidget(parent),
          title_(std::move(title)),
          font_(font),
          color_(color),
          action_(std::move(action)) {
        setAccessibleName(QString::fromStdString(title_));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        return {processesCardCeiled(widgetMeasurer().advance(title_, font_)),
                processesCardCeiled(widgetMeasurer().lineHeight(font_))};
    }
    StackItem stackItem() const override {
        // The ascender is given as the baseline, so the button sits on the same baseline as the
        // card title.
        return StackItem::fixed(
            {std::ceil(widgetMeasurer().advance(title_, font_) - 1e-6), widgetMeasurer().lineHeight(font_)},
            widgetMeasurer().ascender(font_));
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        canvas.drawText(title_, Point{0, (size.height - widgetMeasurer().lineHeight(font_)) / 2}, font_,
                        color_.resolve(appearance));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts only on a left-button release inside the button, so dragging off it before
        // releasing cancels the press.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_)
            action_();
        CanvasWidget::mouseReleaseEvent(event);
    }

private:
    std::string title_;
    FontSpec font_;
    AdaptiveColor color_;
    std::function<void()> action_;
};

// The accent of the dropdown: the text tint of the module whose cards hold this widget, else the
// toolkit's highlight colour.
Color accentOf(const QWidget* widget, AppearanceVariant appearance) {
    // The lookup runs at each draw, so the colour follows the widget's current ancestors; the
    // nearest ReorderableCards wins.
    for (const QWidget* ancestor = widget; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (const auto* cards = dynamic_cast<const ReorderableCards*>(ancestor)) {
            return textTint(cards->kind()).resolve(appearance);
        }
    }
    // Used when the widget is not inside any module's cards.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    return {highlight.redF(), highlight.greenF(), highlight.blueF(), highlight.alphaF()};
}

// "Show Top Processes" with the "list.bullet" symbol in the accent colour, across the full width,
// leading-aligned; the whole rectangle takes clicks.
class ShowButton final : public CanvasWidget {
public:
    ShowButton(std::function<void()> action, QWidget* parent)
        : CanvasWidget(parent),
          title_(varnel::tr("Show Top Processes", "Show Top Processes", "Processes card: opens the list")),
          action_(std::move(action)) {
        setAccessibleName(QString::fromStdString(title_));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // The width is the symbol, a 6-point gap and the title; the height is the taller of the
        // symbol and a text line.
        const Size symbol = SymbolTable::size("list.bullet", VNFont::label.size);
        return {
            processesCardCeiled(symbol.width + symbolGap + widgetMeasurer().advance(title_, VNFont::label)),
            processesCardCeiled(std::max(symbol.height, widgetMeasurer().lineHeight(VNFont::label)))};
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        const Color color = accentOf(this, appearance);
        const Bitmap& image = widgetSymbols().image("list.bullet", color, paintScale(), VNFont::label.size);
        // When no image is available, the symbol's table size still sets the text's offset, so the
        // title does not shift.
        const Size symbol =
            image.isEmpty() ? SymbolTable::size("list.bullet", VNFont::label.size) : image.pointSize();
        if (!image.isEmpty())
            canvas.drawImage(image, {0, (size.height - symbol.height) / 2, symbol.width, symbol.height});
        canvas.drawText(
            title_,
            Point{symbol.width + symbolGap, (size.height - widgetMeasurer().lineHeight(VNFont::label)) / 2},
            VNFont::label, color);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_)
            action_();
        CanvasWidget::mouseReleaseEvent(event);
    }

private:
    std::string title_;
    std::function<void()> action_;
};

}  // namespace

ProcessesCard::ProcessesCard(LabelText title, LabelText note, bool notesWhenShown, SettingBinding isShown,
                             const std::function<QWidget*()>& list, QWidget* parent)
    : QWidget(parent), binding_(std::move(isShown)), notesWhenShown_(notesWhenShown) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hideButton_ = new TextButton(varnel::tr("Hide", "Hide", "Processes card: closes the list"),
                                 VNFont::caption, VNColor::textSecondary, [this] { press(false); });
    // The Hide button is handed to the card along with its title.
    card_ = new Card(std::move(title), hideButton_, this);
    // The card fills this widget.
    new SingleChildLayout(this, card_);
    // Without a factory, or when it returns null, an empty widget takes the list's place, so apply
    // can toggle it without a null check.
    list_ = list ? list() : nullptr;
    if (list_ == nullptr) list_ = new QWidget;
    card_->addContent(list_);
    showButton_ = new ShowButton([this] { press(true); }, card_);
    card_->addContent(showButton_);
    note_ = new WrappedNote(std::move(note.text), card_);
    card_->addContent(note_);
    // Applies the stored state before the card is first shown.
    refresh();
}

// Without a getter, the list starts hidden.
void ProcessesCard::refresh() { apply(binding_.get ? binding_.get() : false); }

void ProcessesCard::press(bool shown) {
    // Without a setter, only this card changes and the choice is not stored.
    if (binding_.set) binding_.set(shown);
    apply(shown);
}

const std::string& ProcessesCard::noteText() const { return static_cast<const WrappedNote*>(note_)->text(); }

void ProcessesCard::apply(bool shown) {
    // Applied again at every refresh: the same choice asks for no layout.
    if (applied_ && shown == shown_) return;
    // applied_ makes the first call always run, whatever shown_'s default is.
    applied_ = true;
    shown_ = shown;
    hideButton_->setVisible(shown);
    list_->setVisible(shown);
    showButton_->setVisible(!shown);
    // The note shows while the list is hidden, and also while it is shown when notesWhenShown_ is
    // set.
    note_->setVisible(!shown || notesWhenShown_);
    // Both the card and this widget report their new size, so the dropdown relays out.
    card_->updateGeometry();
    updateGeometry();
}

}  // namespace varnel
