/*
 * Draws a one-line value that copies itself on a left click and, while the shared confirmation
 * shows, hides its text so that a separate "Copied" label widget can sit over the same spot. A
 * click runs `copy`, which writes through `copyAndConfirm` and then calls `refresh` and
 * `restartTask`. `refresh` places the label, updates the spoken name and hint, and repaints. The
 * hiding task is keyed by the confirmation's generation, so a view rebuilt while a confirmation
 * still shows reuses nothing stale. The label is parented to the value's parent, so every move,
 * resize, show and hide of the value places it again.
 */
#include "UI/Qt/Dropdown/CopyableValue.h"

#include <QMouseEvent>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Dropdown/CopyConfirmations.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

constexpr double checkmarkGap = 3;

// One title serves the label's text, its measured width and the spoken hint, so the three always
// agree.
std::string copiedTitle() { return tr("Copied", "Copied", "Shown in place of a value just copied"); }

// The checkmark's size in points at the value's font size.
double checkmarkSize(const FontSpec& font) { return std::round(font.size * 0.85); }

// The confirmation's width: checkmark, gap, title.
double confirmationWidth(const FontSpec& font) {
    // For example, a 13-point font gives a checkmark of round(11.05) = 11 points, plus the 3-point
    // gap, plus the title's advance.
    return checkmarkSize(font) + checkmarkGap + widgetMeasurer().advance(copiedTitle(), font);
}

// "Copied" with a checkmark in the secondary text colour, at its ideal size: drawn over the value as a
// sibling, so it may reach past the value's frame instead of wrapping.
class ConfirmationLabel final : public CanvasWidget {
public:
    ConfirmationLabel(FontSpec font, QWidget* parent) : CanvasWidget(parent), font_(font) {
        // Mouse events pass through the label to the widget beneath it, so a click where the label
        // covers the value still reaches the value.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(sizeHint());
    }
    QSize sizeHint() const override {
        // The height is the larger of the line height and the checkmark, rounded up, so neither is
        // clipped.
        return {
            static_cast<int>(std::ceil(confirmationWidth(font_))),
            static_cast<int>(std::ceil(std::max(widgetMeasurer().lineHeight(font_), checkmarkSize(font_))))};
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        const Color color = VNColor::textSecondary.resolve(appearance);
        const double mark = checkmarkSize(font_);
        const Bitmap& image = widgetSymbols().image("checkmark", color, paintScale(), mark);
        // An empty image skips only the checkmark; the title still starts after the mark's room,
        // so its position does not change.
        if (image.width() > 0) {
            const Size drawn = image.pointSize();
            // The image is centred horizontally within a square `mark` points wide and vertically
            // in the widget.
            canvas.drawImage(image, {(mark - drawn.width) / 2, (size.height - drawn.height) / 2, drawn.width,
                                     drawn.height});
        }
        const double top = (size.height - widgetMeasurer().lineHeight(font_)) / 2;
        canvas.drawText(copiedTitle(), Point{mark + checkmarkGap, top}, font_, color);
    }

private:
    FontSpec font_;
};

}  // namespace

CopyableValue::CopyableValue(Content content, std::shared_ptr<CopyConfirmation> confirmation,
                             Clipboard& clipboard, Executor& executor, QWidget* parent)
    : CanvasWidget(parent),
      content_(std::move(content)),
      confirmation_(confirmation ? std::move(confirmation) : std::make_shared<CopyConfirmation>()),
      clipboard_(&clipboard),
      executor_(&executor) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(
        QString::fromStdString(varnel::tr("Click to copy", "Click to copy", "Tooltip of a copyable value")));
    // A click does not take keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    // The widget is not visible yet, so `placeLabel` makes no label here; `showEvent` makes it
    // when a confirmation is showing.
    refresh();
    // Shown with a confirmation that still shows (a rebuilt view): its task clears it.
    restartTask();
}

CopyableValue::~CopyableValue() {
    // The task is cancelled first because its callback calls `refresh` on this widget.
    task_.cancel();
    // The label belongs to the parent, not to this widget, so it is deleted here. The `QPointer`
    // is null if the label is already gone.
    delete label_.data();
}

void CopyableValue::copy() {
    const std::string& text = content_.copied ? *content_.copied : content_.text;
    // When the write is refused, the function returns with no refresh and no new task.
    if (!copyAndConfirm(*confirmation_, text, *clipboard_)) return;
    refresh();
    restartTask();
}

void CopyableValue::restartTask() {
    // A task that is still running for the current generation is kept. A new generation, or a
    // finished task, starts a new task.
    if (taskGeneration_ == confirmation_->generation && !task_.isFinished()) return;
    taskGeneration_ = confirmation_->generation;
    // Assigning over the handle cancels the task of the earlier generation.
    task_ = spawn(*executor_, hideConfirmation(confirmation_, [this] { refresh(); }));
}

void CopyableValue::refresh() {
    placeLabel();
    setAccessibleName(QString::fromStdString(spokenLabel()));
    setAccessibleDescription(QString::fromStdString(spokenHint()));
    update();
}

std::string CopyableValue::spokenLabel() const { return content_.accessibilityName + ": " + content_.text; }

std::string CopyableValue::spokenHint() const {
    if (confirmation_->isShowing) return copiedTitle();
    return varnel::tr(content_.hint, content_.hint);
}

StackItem CopyableValue::stackItem() const {
    const double width = widgetMeasurer().advance(content_.text, content_.font);
    // Rounding up after subtracting 1e-6 keeps a width such as 42.0000001 at 42 rather than 43.
    // The baseline comes from the font's ascender.
    return StackItem::fixed({std::ceil(width - 1e-6), widgetMeasurer().lineHeight(content_.font)},
                            widgetMeasurer().ascender(content_.font));
}

QSize CopyableValue::sizeHint() const {
    const StackItem item = stackItem();
    return {static_cast<int>(std::ceil(item.ideal.width - 1e-6)),
            static_cast<int>(std::ceil(item.ideal.height))};
}

void CopyableValue::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    // While the confirmation shows, the value is fully transparent: it keeps its place.
    if (confirmation_->isShowing) return;
    const FontSpec& font = content_.font;
    const double top = (size.height - widgetMeasurer().lineHeight(font)) / 2;
    const double width = widgetMeasurer().advance(content_.text, font);
    // For trailing alignment in a 120-point widget, 80 points of text start at x = 40.
    const double x = content_.alignment == Alignment::leading ? 0 : size.width - width;
    canvas.drawText(content_.text, Point{x, top}, font, content_.color.resolve(appearance));
}

QWidget* CopyableValue::confirmationLabel() const { return label_.data(); }

void CopyableValue::placeLabel() {
    // The label is dropped when the confirmation is over or the value is hidden. `deleteLater`
    // avoids deleting it in the middle of an event.
    if (!confirmation_->isShowing || !isVisible()) {
        if (label_) label_->deleteLater();
        label_ = nullptr;
        return;
    }
    // Hosting the label in the parent lets it reach past the value's frame. Without a parent, it
    // falls back to this widget and is clipped to it.
    QWidget* host = parentWidget() ? parentWidget() : this;
    if (!label_) {
        label_ = new ConfirmationLabel(content_.font, host);
        label_->show();
    }
    const QSize size = label_->sizeHint();
    const QPoint origin = host == this ? QPoint(0, 0) : pos();
    // With trailing alignment the label's right edge meets the value's right edge. For example, a
    // value at x 10 and 100 wide with a 60-wide label puts the label at x 50.
    const int x = content_.alignment == Alignment::leading ? origin.x() : origin.x() + width() - size.width();
    const int y = origin.y() + (height() - size.height()) / 2;
    label_->setGeometry(x, y, size.width(), size.height());
    // The label is raised so it sits above the value and any later siblings.
    label_->raise();
}

void CopyableValue::moveEvent(QMoveEvent* event) {
    CanvasWidget::moveEvent(event);
    // The label is a sibling and does not follow the value by itself, so each move, resize, show
    // and hide places it again.
    placeLabel();
}

void CopyableValue::resizeEvent(QResizeEvent* event) {
    CanvasWidget::resizeEvent(event);
    placeLabel();
}

void CopyableValue::hideEvent(QHideEvent* event) {
    CanvasWidget::hideEvent(event);
    placeLabel();
}

void CopyableValue::showEvent(QShowEvent* event) {
    CanvasWidget::showEvent(event);
    placeLabel();
}

void CopyableValue::mouseReleaseEvent(QMouseEvent* event) {
    // The value copies only when the left button is released inside it, so a press dragged out of
    // the widget does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) copy();
    CanvasWidget::mouseReleaseEvent(event);
}

}  // namespace varnel
