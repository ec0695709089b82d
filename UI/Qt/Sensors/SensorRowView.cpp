/*
 * Draws one sensor row and sends its pointer, click and accessibility actions to the shared
 * SensorsViewModel. The row keeps its content and a hover flag, and reads the pinned row from the
 * model each time it paints. placeChildren places the hide button and the optional menu from the
 * current width, and paintEvent lays the title and value around them. The hide button shows only
 * once the row has kept its screen place for settleTime: notePlace records moves, and
 * updateHideButton checks again with a one-shot timer when the wait runs out.
 */
#include "UI/Qt/Sensors/SensorRowView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include "UI/Charts/RingGauge.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

using namespace SensorRowRules;

// The same symbol name sizes the button and draws it, so the drawn symbol always fills the
// button's fixed size.
constexpr std::string_view hideSymbol = "eye.slash";

// The borderless "eye.slash" button shown while the pointer is on the row.
class HideButton final : public QAbstractButton {
public:
    explicit HideButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        const Size size = SensorsPainting::symbolSize(hideSymbol, VNFont::caption.size);
        // Rounded up so a fractional symbol size is never clipped by the integer widget size.
        setFixedSize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [](Canvas& canvas, AppearanceVariant appearance) {
            SensorsPainting::drawSymbol(canvas, hideSymbol, VNFont::caption.size, {0, 0},
                                        VNColor::textSecondary.resolve(appearance));
        });
    }
};

// One accessibility element per row: a button (selected when pinned) whose default action pins and
// whose "Hide sensor" action hides; its parts are combined into it unless a fan menu stands in it.
class SensorRowAccessible final : public QAccessibleWidget {
public:
    explicit SensorRowAccessible(SensorRowView* row) : QAccessibleWidget(row, QAccessible::Button) {}

    // The widget is always a SensorRowView, because makeAccessible builds this interface only for
    // one.
    SensorRowView* row() const { return static_cast<SensorRowView*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        const SensorRowContent& content = row()->content();
        switch (kind) {
            case QAccessible::Name:
                // Title "CPU" and value "42%" give the spoken name "CPU, 42%".
                return QString::fromStdString(content.title + ", " + content.value);
            case QAccessible::Help:
            case QAccessible::Description:
                return QString::fromStdString(row()->hintText());
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State result = QAccessibleWidget::state();
        result.selectable = true;
        result.selected = row()->isPinned();
        return result;
    }
    // With no menu the row reports no children, so its hide button and texts are folded into this
    // one element; with a menu the normal children are exposed so the menu can be reached.
    int childCount() const override { return row()->menu() ? QAccessibleWidget::childCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        return row()->menu() ? QAccessibleWidget::child(index) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), hideActionName()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            row()->activate();
        else if (name == hideActionName())
            row()->hideRow();
    }
    // No action has a keyboard shortcut.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    static QString hideActionName() { return QString::fromStdString(SensorTexts::hideSensor()); }
};

QAccessibleInterface* makeAccessible(const QString&, QObject* object) {
    // Any other object gets null, which leaves it to Qt's other factories and its default
    // interfaces.
    if (auto* row = dynamic_cast<SensorRowView*>(object)) return new SensorRowAccessible(row);
    return nullptr;
}

void installAccessible() {
    // A function-local static runs its initializer once, so the factory is installed once however
    // many rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    (void)installed;
}

// The taller of the label and value lines, or the accessory if it is taller, plus the inset above
// and below; with, say, lines of 15 and 17, a 20-point accessory and 4-point insets this gives 28.
double rowHeight() {
    const TextMeasurer& measurer = SensorsPainting::measurer();
    const double text = std::max(measurer.lineHeight(VNFont::label), measurer.lineHeight(VNFont::value));
    return std::max(text, accessorySize) + 2 * verticalInset;
}

}  // namespace

SensorRowView::SensorRowView(SensorsViewModel& model, SensorRowContent content, QWidget* parent)
    : QWidget(parent), model_(model), content_(std::move(content)) {
    // Installed before the row can be queried, so even the first row gets its custom interface.
    installAccessible();
    setAttribute(Qt::WA_Hover);
    hideButton_ = new HideButton(this);
    // Hidden until updateHideButton finds the pointer resting on a row that stands still.
    hideButton_->hide();
    QObject::connect(hideButton_, &QAbstractButton::clicked, this, [this] { hideRow(); });
    // Runs the same path as later updates, so the tooltips, object name and child placement are
    // set from the start.
    setContent(content_);
}

SensorRowView::~SensorRowView() {
    // Only a row that was hovered sends the leave; an unhovered row has nothing to withdraw.
    if (hovering_) model_.rowHover(content_.id, false);
}

void SensorRowView::setContent(SensorRowContent content) {
    content_ = std::move(content);
    const std::optional<std::string> help = helpText();
    setToolTip(help ? QString::fromStdString(*help) : QString());
    hideButton_->setToolTip(QString::fromStdString(SensorTexts::hideSensor()));
    hideButton_->setAccessibleName(QString::fromStdString(SensorTexts::hideRow(content_.title)));
    setObjectName(QString::fromStdString(anchorID()));
    placeChildren();
    update();
}

std::string SensorRowView::anchorID() const { return SensorRowID::sidePanelAnchor(content_.id); }

bool SensorRowView::isPinned() const { return model_.pinnedRowID() == content_.id; }

std::optional<std::string> SensorRowView::helpText() const {
    return SensorRowRules::helpText(content_.notUpdating, content_.estimated, content_.help);
}

std::string SensorRowView::hintText() const { return SensorRowRules::hintText(helpText(), isPinned()); }

void SensorRowView::setMenu(QWidget* menu) {
    // Any earlier menu is deleted here, since the row owns it.
    delete menu_;
    menu_ = menu;
    if (menu_) {
        menu_->setParent(this);
        menu_->show();
    } else {
        // Dropping the frame with the menu makes clicks there pin again and gives the title its
        // full width back.
        menuFrame_.reset();
    }
    placeChildren();
}

void SensorRowView::activate() { model_.rowClick(content_.id); }

void SensorRowView::hideRow() { model_.hide(content_.id); }

// Only the widths are fixed numbers; the height follows rowHeight, rounded up.
QSize SensorRowView::sizeHint() const { return {280, static_cast<int>(std::ceil(rowHeight()))}; }
QSize SensorRowView::minimumSizeHint() const { return {120, static_cast<int>(std::ceil(rowHeight()))}; }

// Each accessory shown takes its width plus a spacing from the right edge. With width 300, inset
// 8, a 20-point ring, spacing 6 and a 14-wide hide button this gives 300 − 8 − 26 − 20 = 246.
double SensorRowView::textRight() const {
    double right = width() - horizontalInset;
    if (content_.ring) right -= accessorySize + spacing;
    if (showsHideButton_) right -= hideButton_->width() + spacing;
    return right;
}

void SensorRowView::placeChildren() {
    // The hide button is placed left of the ring even while hidden, so it appears in place without
    // a second layout.
    const double right = width() - horizontalInset - (content_.ring ? accessorySize + spacing : 0);
    hideButton_->move(static_cast<int>(right - hideButton_->width()), (height() - hideButton_->height()) / 2);
    hideButton_->setVisible(showsHideButton_);
    if (menu_) {
        // A menu that hints smaller than its minimum still gets its minimum size.
        const QSize size = menu_->sizeHint().expandedTo(menu_->minimumSize());
        const double valueWidth = SensorsPainting::measurer().advance(content_.value, VNFont::value);
        // The menu sits left of the value text, one spacing away from it.
        const double x = textRight() - valueWidth - spacing - size.width();
        const double y = (height() - size.height()) / 2.0;
        menu_->setGeometry(static_cast<int>(x), static_cast<int>(y), size.width(), size.height());
        // Floored to whole points so the click test and the title limit match the integer geometry
        // just set.
        menuFrame_ = Rect{std::floor(x), std::floor(y), static_cast<double>(size.width()),
                          static_cast<double>(size.height())};
    }
}

bool SensorRowView::event(QEvent* event) {
    // The menu asks for another size (its chip shows another mode): place it again.
    if (event->type() == QEvent::LayoutRequest && menu_ != nullptr) placeChildren();
    // Each pointer move checks again, so the button can appear once the settle time has passed
    // even if no timer is waiting.
    if (event->type() == QEvent::HoverMove && hovering_) updateHideButton();
    return QWidget::event(event);
}

void SensorRowView::setHovering(bool hovering) {
    // An unchanged state returns early, so repeated enter events do not relayout or repaint.
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    updateHideButton();
    placeChildren();
    update();
}

// The first call only records the place and returns false. A later, different place returns true
// and stamps movedAt_, so a row first placed at (0,40) and then at (0,72) counts as moved.
bool SensorRowView::notePlace() {
    const QPoint at = mapToGlobal(QPoint(0, 0));
    if (place_ == at) return false;
    const bool moved = place_.has_value();
    place_ = at;
    if (moved) movedAt_ = std::chrono::steady_clock::now();
    return moved;
}

void SensorRowView::updateHideButton() {
    notePlace();
    bool shows = hovering_;
    // A row that has never moved shows its button at once; only a move starts the wait.
    if (shows && movedAt_) {
        const auto still = std::chrono::steady_clock::now() - *movedAt_;
        if (still < settleTime) {
            shows = false;
            if (!checkPending_) {
                checkPending_ = true;
                // The timer covers the rest of the wait, rounded up; a move 200 ms ago leaves 300
                // ms. checkPending_ keeps to one timer however often this runs.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(settleTime - still);
                QTimer::singleShot(left, this, [this] {
                    checkPending_ = false;
                    updateHideButton();
                });
            }
        }
    }
    if (shows == showsHideButton_) return;
    showsHideButton_ = shows;
    placeChildren();
    update();
}

void SensorRowView::enterEvent(QEnterEvent*) {
    setHovering(true);
    model_.rowHover(content_.id, true);
}

void SensorRowView::leaveEvent(QEvent*) {
    setHovering(false);
    model_.rowHover(content_.id, false);
}

// Accepting the press makes the matching release come to this row instead of its parent.
void SensorRowView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SensorRowView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release outside the row cancels, as with a button, and other buttons never pin.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // A release that isOnMenu places on the menu's frame leaves the pin alone, so using the menu
    // does not pin the row.
    if (isOnMenu(menuFrame_, {event->position().x(), event->position().y()})) return;
    activate();
}

void SensorRowView::resizeEvent(QResizeEvent*) { placeChildren(); }

void SensorRowView::paintEvent(QPaintEvent*) {
    // Moved under the pointer with its button showing: the button goes until the row stands still.
    if (notePlace() && showsHideButton_) QTimer::singleShot(0, this, [this] { updateHideButton(); });
    const bool pinned = isPinned();
    SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
        const Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
        // The pinned fill wins over the hover fill.
        if (pinned) {
            canvas.setFillColor(VNColor::track.resolve(appearance));
            canvas.fillPath(CanvasPath().addRoundedRect(bounds, selectionRadius, selectionRadius));
        } else if (hovering_) {
            canvas.setFillColor(VNColor::cardFill.resolve(appearance));
            canvas.fillPath(CanvasPath().addRoundedRect(bounds, hoverRadius, hoverRadius));
        }

        const TextMeasurer& measurer = SensorsPainting::measurer();
        // The title dims when the sensor is not updating or the row has a menu; the value dims
        // only when not updating.
        const bool secondary = content_.notUpdating || content_.hasMenu;
        const Color titleColor =
            (secondary ? VNColor::textSecondary : SensorsPainting::primaryText).resolve(appearance);
        const Color valueColor =
            (content_.notUpdating ? VNColor::textSecondary : SensorsPainting::primaryText)
                .resolve(appearance);
        const double left = horizontalInset;
        const double right = textRight();
        const double valueWidth = measurer.advance(content_.value, VNFont::value);
        const double valueLeft = right - valueWidth;
        double titleRight = valueLeft - spacing;
        // With a menu the title stops 4 points short of the menu's left edge instead of at the
        // value.
        if (menuFrame_) titleRight = menuFrame_->x - 4;
        const std::string title =
            SensorsPainting::elide(content_.title, VNFont::label, std::max(titleRight - left, 0.0));
        const double labelTop = (height() - measurer.lineHeight(VNFont::label)) / 2;
        const double valueTop = (height() - measurer.lineHeight(VNFont::value)) / 2;
        canvas.drawText(title, Point{left, labelTop}, VNFont::label, titleColor);
        canvas.drawText(content_.value, Point{valueLeft, valueTop}, VNFont::value, valueColor);

        if (content_.ring) {
            const RingArcs ring{content_.ring->value, content_.ring->color, accessoryLineWidth, accessoryGap};
            // This box matches the space textRight and placeChildren set aside for the ring at the
            // right edge.
            const Rect box{width() - horizontalInset - accessorySize, (height() - accessorySize) / 2,
                           accessorySize, accessorySize};
            ring.draw(canvas, box, appearance);
        }
    });
}

}  // namespace varnel
