/*
 * Lays out a column of card widgets by hand in the user's saved order and stores each new order
 * through the environment's card-order store. Cards are tagged with dynamic properties. The column
 * filters the events of every watched card and its descendants, turning a press into a `Press` and
 * later moves into a `Drag`. `relayout` places every child, shifts the dragged one and gives it a
 * `DraggedCardEffect`. `frames_` keeps each tagged card's unshifted top and height from the last
 * layout, and both the drop target and the `DropIndicator` overlay are worked out from it.
 */
#include "UI/Qt/Dropdown/ReorderableCards.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/DropdownAccessible.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNMetrics.h"

namespace varnel {

namespace {

// The dragged card: at its opacity, over the dropdown's own background in its rounded shape, so that
// the cards it passes over stay under it rather than showing through its translucent fill.
class DraggedCardEffect final : public QGraphicsEffect {
public:
    DraggedCardEffect(QColor background, double opacity, QObject* parent)
        : QGraphicsEffect(parent), background_(background), opacity_(opacity) {}

protected:
    // Fills the rounded background fully opaque first, then draws the card's pixmap at `opacity_`
    // on top, so only the card's content is translucent; `NoPad` keeps the pixmap at the card's
    // own size, so the rounded rect matches its bounds. A null pixmap draws nothing.
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull()) return;
        const QSizeF size = picture.deviceIndependentSize();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(background_);
        painter->drawRoundedRect(QRectF(offset, size), VNMetrics::cardRadius, VNMetrics::cardRadius);
        painter->setOpacity(opacity_);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    QColor background_;
    double opacity_;
};

// Dynamic property names: the card id is stored as a QString, and the two flags as bools.
constexpr const char* cardIDProperty = "popoverCardID";
constexpr const char* horizontalScrollProperty = "popoverScrollsHorizontally";
constexpr const char* keepsPointerProperty = "popoverKeepsPointer";

// Whether `watched` or one of its ancestors up to `card` carries the flag `property`.
bool insideMarked(const QObject* watched, const QWidget* card, const char* property) {
    // The loop stops at `card` without reading its properties, so only the watched widget and its
    // ancestors below the card are checked.
    for (const QObject* current = watched; current != nullptr && current != card; current = current->parent())
        if (current->property(property).toBool()) return true;
    return false;
}
// The indicator's distance from the card edge it marks, its thickness, and its inset from each
// side of the column, in points.
constexpr double indicatorGap = 4;
constexpr double indicatorHeight = 2;
constexpr double indicatorInset = 6;

// Keeps the first occurrence of every id: one widget can only be in one place.
CardOrdering::IDs withoutRepeats(const CardOrdering::IDs& ids) {
    // A linear search per id keeps the first of each: {a, b, a, c} gives {a, b, c}.
    CardOrdering::IDs result;
    result.reserve(ids.size());
    for (const std::string& id : ids) {
        if (std::find(result.begin(), result.end(), id) == result.end()) result.push_back(id);
    }
    return result;
}

int heightOf(const QWidget* widget, int width) {
    // Prefers height-for-width, so wrapped content grows with the column, then clamps to the
    // widget's own limits: a hint of 300 with a maximum of 200 gives 200.
    const int height =
        widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
}

// The drop indicator: a capsule in the tint in effect (the module's text tint) over the column, taking no
// pointer events.
class DropIndicator final : public CanvasWidget {
public:
    DropIndicator(const ReorderableCards& column, AdaptiveColor tint)
        : CanvasWidget(const_cast<ReorderableCards*>(&column)), column_(column), tint_(tint) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Over the whole column, it is drawn only while a card is dragged.
    bool isBlank() const override { return !column_.dropIndicatorY(); }
    // Asks the column for the line at each paint, so a move needs only an update of the right
    // band. The pill is centred on y: y 100 gives a bar from 99 to 101, spanning the width less 6
    // on each side.
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        const std::optional<double> y = column_.dropIndicatorY();
        if (!y) return;
        CanvasPath capsule;
        capsule.addPill(
            {indicatorInset, *y - indicatorHeight / 2, size.width - 2 * indicatorInset, indicatorHeight});
        canvas.setFillColor(tint_.resolve(appearance));
        canvas.fillPath(capsule);
    }

private:
    const ReorderableCards& column_;
    AdaptiveColor tint_;
};

}  // namespace

QWidget* popoverCard(QWidget* widget, const std::string& id) {
    // Tagging again replaces the id.
    widget->setProperty(cardIDProperty, QString::fromStdString(id));
    return widget;
}

std::optional<std::string> popoverCardID(const QWidget* widget) {
    const QVariant value = widget->property(cardIDProperty);
    // An untagged widget yields an invalid QVariant; a widget tagged with an empty id still counts
    // as tagged.
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

QWidget* scrollsHorizontally(QWidget* widget) {
    widget->setProperty(horizontalScrollProperty, true);
    return widget;
}

QWidget* keepsPointer(QWidget* widget) {
    widget->setProperty(keepsPointerProperty, true);
    return widget;
}

ReorderableCards::ReorderableCards(ModuleKind kind, std::vector<QWidget*> cards, ViewEnvironment environment,
                                   QWidget* parent)
    : QWidget(parent), kind_(kind), children_(std::move(cards)), environment_(std::move(environment)) {
    // Takes ownership of every card by reparenting it. Only tagged cards are watched, and only
    // when a store exists, so without one no pointer event is filtered. The overlay is made last
    // and raised above every card.
    MovableCardAccessible::install();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget* child : children_) {
        child->setParent(this);
        child->show();
        if (environment_.cardOrder && popoverCardID(child)) watch(child);
    }
    overlay_ = new DropIndicator(*this, textTint(kind_));
    overlay_->raise();
}

ReorderableCards::~ReorderableCards() = default;

// Before a child that is no longer listed is deleted, any press, drag or frame naming it is
// dropped, so nothing refers to the deleted widget afterwards. Widgets in both lists keep their
// parent and event filters. `saved_` is untouched, so `order` puts a returning id back at its
// saved place.
void ReorderableCards::setCards(std::vector<QWidget*> cards) {
    if (cards == children_) return;
    for (QWidget* child : children_) {
        if (std::find(cards.begin(), cards.end(), child) != cards.end()) continue;
        if (press_ && press_->card == child) press_.reset();
        if (drag_ && popoverCardID(child) == drag_->id) drag_.reset();
        if (const auto id = popoverCardID(child)) frames_.erase(*id);
        delete child;
    }
    for (QWidget* card : cards) {
        if (std::find(children_.begin(), children_.end(), card) != children_.end()) continue;
        card->setParent(this);
        card->show();
        if (environment_.cardOrder && popoverCardID(card)) watch(card);
    }
    children_ = std::move(cards);
    relayout();
    updateGeometry();
}

void ReorderableCards::watch(QWidget* widget) {
    // Catches the card and its current descendants; descendants added later are caught through
    // `ChildAdded` in `eventFilter`, which calls this again for them.
    widget->installEventFilter(this);
    for (QWidget* descendant : widget->findChildren<QWidget*>())
        descendant->installEventFilter(this);
}

CardOrdering::IDs ReorderableCards::present() const {
    CardOrdering::IDs ids;
    for (const QWidget* child : children_) {
        if (auto id = popoverCardID(child)) ids.push_back(*id);
    }
    return ids;
}

CardOrdering::IDs ReorderableCards::order() const {
    // Before the first show `saved_` is empty, so the declared order results. Repeats are removed
    // last, so a doubled saved id shows once, at its first place.
    return withoutRepeats(CardOrdering::arrange(present(), saved_.value_or(CardOrdering::IDs{})));
}

std::vector<QWidget*> ReorderableCards::shownChildren() const {
    // `CardOrdering::slots` gives each position in `children_` an optional id. A position with an
    // id gets the widget that carries it; an untagged position, or an id that no widget carries,
    // keeps the child declared there, so untagged children hold their index.
    std::vector<std::optional<std::string>> ids;
    std::map<std::string, QWidget*> byID;
    for (QWidget* child : children_) {
        ids.push_back(popoverCardID(child));
        if (ids.back()) byID[*ids.back()] = child;
    }
    const auto places = CardOrdering::slots(ids, order());
    std::vector<QWidget*> shown;
    shown.reserve(children_.size());
    for (std::size_t k = 0; k < children_.size(); ++k) {
        const auto found = places[k] ? byID.find(*places[k]) : byID.end();
        shown.push_back(found != byID.end() ? found->second : children_[k]);
    }
    return shown;
}

std::optional<double> ReorderableCards::dropIndicatorY() const {
    if (!drag_) return std::nullopt;
    const auto dragged = frames_.find(drag_->id);
    if (dragged == frames_.end()) return std::nullopt;
    CardOrdering::IDs others = order();
    std::erase(others, drag_->id);
    const double center = dragged->second.midY() + drag_->translation;
    const auto index = static_cast<std::size_t>(CardOrdering::target(drag_->id, center, frames_, order()));
    if (index < others.size()) {
        const auto frame = frames_.find(others[index]);
        if (frame == frames_.end()) return std::nullopt;
        return frame->second.top - indicatorGap;
    }
    if (others.empty()) return std::nullopt;
    const auto last = frames_.find(others.back());
    if (last == frames_.end()) return std::nullopt;
    return last->second.bottom() + indicatorGap;
}

void ReorderableCards::commit(const CardOrdering::IDs& newOrder) {
    // `toSave` turns the order into the list to store, against the declared ids. An unchanged list
    // returns with no relayout and no save. `saved_` is set before `relayout`, so the new order is
    // laid out, and the store's `save` runs only when both the store and the callback exist.
    const CardOrdering::IDs list = CardOrdering::toSave(newOrder, present());
    if (list == saved_.value_or(CardOrdering::IDs{})) return;
    saved_ = list;
    relayout();
    if (environment_.cardOrder && environment_.cardOrder->save) environment_.cardOrder->save(kind_, list);
}

QMenu* ReorderableCards::makeMenu(const std::string& id) {
    // The enabled states come from the order when the menu is built. Each action reads `order()`
    // again when triggered, so it moves from the order of that moment.
    const CardOrdering::IDs current = order();
    auto* menu = new QMenu;
    QAction* up = menu->addAction(QString::fromStdString(varnel::tr("Move Up", "Move Up", "Card menu item")));
    QAction* down =
        menu->addAction(QString::fromStdString(varnel::tr("Move Down", "Move Down", "Card menu item")));
    menu->addSeparator();
    QAction* restore = menu->addAction(QString::fromStdString(
        varnel::tr("Restore Default Order", "Restore Default Order", "Card menu item")));
    // With no tagged cards the order is empty and both moves stay enabled; otherwise the first
    // card cannot go up and the last cannot go down. Restore is enabled only while the shown order
    // differs from the declared one.
    up->setEnabled(current.empty() || current.front() != id);
    down->setEnabled(current.empty() || current.back() != id);
    restore->setEnabled(current != present());
    connect(up, &QAction::triggered, this, [this, id] { commit(CardOrdering::moved(order(), id, -1)); });
    connect(down, &QAction::triggered, this, [this, id] { commit(CardOrdering::moved(order(), id, 1)); });
    connect(restore, &QAction::triggered, this, [this] { commit(present()); });
    if (addCardItems) addCardItems(*menu, id);
    return menu;
}

void ReorderableCards::accessibilityMove(const std::string& id, int step) {
    // Without a store nothing moves, as on the pointer path, which ignores events in that case.
    if (!environment_.cardOrder) return;
    commit(CardOrdering::moved(order(), id, step));
}

int ReorderableCards::heightForWidth(int width) const {
    int height = 0;
    int shown = 0;
    for (const QWidget* child : children_) {
        // Skips only children hidden explicitly, not those hidden merely because the column is not
        // shown yet. Spacing goes between counted children: heights 40, 60 and 50 give 150 + 2 × 8
        // = 166.
        if (child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
        height += heightOf(child, width);
        ++shown;
    }
    return height + static_cast<int>(spacing) * std::max(shown - 1, 0);
}

QSize ReorderableCards::sizeHint() const {
    // Uses the widest child's hint as the width, then the height that width needs.
    int width = 0;
    for (const QWidget* child : children_)
        width = std::max(width, child->sizeHint().width());
    return {width, heightForWidth(width)};
}

void ReorderableCards::relayout() {
    // Stacks the shown children from y 0 and records each tagged card's unshifted frame. Only the
    // dragged card moves, by its rounded translation: at y 48 with translation 12.6 it is placed
    // at 61, while its frame keeps 48. The dragged card gets the effect once and any other card
    // loses one; the dragged card is then raised above its neighbours, and the overlay above
    // everything.
    const int columnWidth = width();
    int y = 0;
    QWidget* dragged = nullptr;
    for (QWidget* child : shownChildren()) {
        if (child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide)) continue;
        const int height = heightOf(child, columnWidth);
        const std::optional<std::string> id = popoverCardID(child);
        if (id) frames_[*id] = {static_cast<double>(y), static_cast<double>(height)};
        const bool isDragged = drag_ && id && *id == drag_->id;
        const int shift = isDragged ? static_cast<int>(std::lround(drag_->translation)) : 0;
        child->setGeometry(0, y + shift, columnWidth, height);
        if (isDragged) {
            dragged = child;
            if (child->graphicsEffect() == nullptr) {
                // The background is resolved for the card's appearance when the effect is made and
                // is kept for the rest of the drag.
                const Color colour = VNColor::popoverBackground.resolve(appearanceOf(child));
                const QColor background =
                    QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                                     static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
                child->setGraphicsEffect(new DraggedCardEffect(background, draggedOpacity, child));
            }
        } else if (child->graphicsEffect() != nullptr) {
            child->setGraphicsEffect(nullptr);
        }
        y += height + static_cast<int>(spacing);
    }
    if (dragged) dragged->raise();
    overlay_->setGeometry(rect());
    overlay_->raise();
    // The indicator lies over every card: it repaints only where it was and where it goes, so that a
    // card's new size does not repaint the column.
    const std::optional<double> indicator = dropIndicatorY();
    // Repaints only the bands around the old and new lines, and only when the line moved. Each
    // band is the bar plus margin: centre 44 gives rows 42 to 46.
    if (indicator != shownIndicatorY_) {
        const auto band = [this](double centre) {
            const int top = static_cast<int>(std::floor(centre - indicatorHeight / 2)) - 1;
            return QRect(0, top, width(), static_cast<int>(std::ceil(indicatorHeight)) + 3);
        };
        if (shownIndicatorY_) overlay_->update(band(*shownIndicatorY_));
        if (indicator) overlay_->update(band(*indicator));
        shownIndicatorY_ = indicator;
    }
}

void ReorderableCards::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The stored order is loaded only on the first show, so later shows keep what was committed.
    // Without a store, or without its `load`, the saved list is empty, which yields the declared
    // order.
    if (!saved_) {
        saved_ = environment_.cardOrder && environment_.cardOrder->load ? environment_.cardOrder->load(kind_)
                                                                        : CardOrdering::IDs{};
    }
    relayout();
}

void ReorderableCards::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// The column paints nothing itself; the cards and the overlay paint their own areas.
void ReorderableCards::paintEvent(QPaintEvent*) {}

bool ReorderableCards::event(QEvent* event) {
    // A card asked for a new size: lay the column out again with the order of now.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        // The parent asks `heightForWidth` again, since a card's height may have changed.
        updateGeometry();
    }
    return QWidget::event(event);
}

QWidget* ReorderableCards::cardUnder(QObject* watched) const {
    // Walks up to the ancestor whose parent is the column, which is the card holding `watched`;
    // anything outside the column gives null.
    for (QObject* current = watched; current != nullptr; current = current->parent()) {
        if (current->parent() == this) return qobject_cast<QWidget*>(current);
    }
    return nullptr;
}

bool ReorderableCards::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        // Descendants added later are watched as they arrive, so controls built afterwards still
        // report their presses; the event itself goes on.
        if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(added);
        return false;
    }
    // Every event of every widget in the cards comes through here (their paints and layouts each
    // pass): only the pointer's are looked at further.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
    }
    QWidget* card = cardUnder(watched);
    // `forwarding_` keeps the synthetic release sent below from being read as the end of the drag.
    if (card == nullptr || !environment_.cardOrder || forwarding_) return false;
    const std::optional<std::string> id = popoverCardID(card);
    if (!id) return false;
    // Positions come from the pointer's global position: the dragged card itself moves under it.
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // A control that follows the pointer until release keeps it: no drag begins there.
            if (insideMarked(watched, card, keepsPointerProperty)) {
                press_.reset();
                return false;
            }
            const QPointF at = mapFromGlobal(mouse->globalPosition());
            // `startY` and `pressX_` are in column coordinates. Returning false lets the control
            // still get the press; no drag starts until the pointer has moved `dragThreshold`
            // points.
            press_ = Press{card, *id, at.y(), false};
            pressX_ = at.x();
            return false;
        }
        case QEvent::MouseMove: {
            // Only the card that took the press can be dragged by these moves.
            if (!press_ || press_->card != card) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF at = mapFromGlobal(mouse->globalPosition());
            const double dy = at.y() - press_->startY;
            if (!press_->dragging) {
                // Below 6 points the move goes on to the control: 3 across and 4 down is a
                // distance of 5, so it still reaches the control.
                if (std::hypot(at.x() - pressX_, dy) < dragThreshold) return false;
                // A sideways move on a strip that scrolls sideways is its scroll, not a drag.
                if (std::abs(at.x() - pressX_) >= std::abs(dy) &&
                    insideMarked(watched, card, horizontalScrollProperty)) {
                    press_.reset();
                    return false;
                }
                press_->dragging = true;
                // The control that took the press lets go without a click: a release far outside it.
                if (auto* control = qobject_cast<QWidget*>(watched); control != nullptr && control != card) {
                    const QPointF outside(-100000, -100000);
                    QMouseEvent release(QEvent::MouseButtonRelease, outside, outside, outside, Qt::LeftButton,
                                        Qt::NoButton, Qt::NoModifier, mouse->pointingDevice());
                    forwarding_ = true;
                    QCoreApplication::sendEvent(control, &release);
                    forwarding_ = false;
                }
            }
            // Once dragging, each move stores the total offset since the press and returns true,
            // so the control under the pointer sees no more moves.
            drag_ = Drag{press_->id, dy};
            relayout();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!press_ || press_->card != card) return false;
            const Press ended = *press_;
            press_.reset();
            // A press that never crossed the threshold releases normally, so the control gets its
            // click.
            if (!ended.dragging) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const double translation = mapFromGlobal(mouse->globalPosition()).y() - ended.startY;
            const auto frame = frames_.find(ended.id);
            // The same centre as the indicator's: the unshifted centre plus the offset at release;
            // a missing frame counts as 0.
            const double center = (frame != frames_.end() ? frame->second.midY() : 0) + translation;
            const CardOrdering::IDs current = order();
            const long index = CardOrdering::target(ended.id, center, frames_, current);
            // The drag is cleared before the commit, so the relayout that `commit` runs places the
            // card with no shift; when the order is unchanged, `commit` returns early and the
            // relayout below does that instead.
            drag_.reset();
            const CardOrdering::IDs before = order();
            commit(CardOrdering::placed(current, ended.id, index));
            if (order() == before) relayout();  // back to its unshifted place
            return true;
        }
        case QEvent::ContextMenu: {
            auto* contextEvent = static_cast<QContextMenuEvent*>(event);
            QMenu* menu = makeMenu(*id);
            // The menu runs modally and is deleted once it closes. Returning true keeps the event
            // from reaching the card's own handlers.
            menu->exec(contextEvent->globalPos());
            delete menu;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace varnel
