/*
 * Builds the two drag-and-drop chip areas of the Sensors page, the numbered sub-bar and the
 * Available pool, over one SensorsSubBarModel that both share. Each chip is a DraggableChip: when
 * ArrangeDragStart says a move starts a drag, the chip tells the model which sensor moves and runs
 * a real drag, and its shortcut menu and accessibility actions all end in model.perform. Both
 * areas accept a drop only if it carries arrange data while the model's session holds a sensor.
 * Hovering updates the model's mark or targeted flag, and the drop itself is handed to
 * performArrangeDrop with the main executor. Observations of the model rebuild or restyle the
 * areas when it changes, and the sub-bar reports its chips' measured frames back to the model.
 */
#include "UI/Qt/Settings/SensorsSubBarEditor.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Settings/ArrangeAccessible.h"
#include "UI/Qt/Settings/ArrangeDrag.h"
#include "UI/Qt/Settings/FlowLayout.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Inner margins of the sub-bar and Available flows; the sub-bar keeps at least 40 points of height
// so that with no chips it still has room to drop on.
constexpr int subBarPadding = 8;
constexpr int availablePadding = 10;
constexpr int subBarMinimumHeight = 40;

/// The chip's badge: the place in a filled circle, or a small dot without a place.
class ChipBadge final : public QWidget {
public:
    // `number` arrives already formatted by SensorChipView; `place` only chooses between the
    // numbered circle and the dot. The badge ignores the mouse so presses reach the chip that
    // starts drags.
    ChipBadge(SensorsBarItem item, std::optional<int> place, QString number)
        : item_(item), place_(place), number_(std::move(number)) {
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(qtColorIn(this, color(barColor(item_))));
        // Without a place: an 8-point dot centred in the 16-point box, spanning 4 to 12 on both
        // axes.
        if (!place_) {
            painter.drawEllipse(QRectF(4, 4, 8, 8));
            return;
        }
        // With a place: a full 16-point circle of the sensor's colour, with the number in bold
        // white centred on it.
        painter.drawEllipse(QRectF(0, 0, 16, 16));
        FontSpec font = VNTextStyle::caption2;
        font.weight = FontWeight::bold;
        painter.setFont(widgetFont(font));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, number_);
    }

private:
    SensorsBarItem item_;
    std::optional<int> place_;
    QString number_;
};

/// Shows `widget`'s menu of `entries` at `at` and runs the chosen one through `perform`.
void runMenu(QWidget* widget, const std::vector<ArrangeMenuEntry>& entries, QPoint at,
             const std::function<void(ArrangeMenuEntry::Action)>& perform) {
    // Divider entries become separators and get no QAction; the others are paired with their
    // action so the chosen QAction can be mapped back to it.
    QMenu menu;
    takeOpenersAppearance(&menu, widget);
    std::vector<std::pair<QAction*, ArrangeMenuEntry::Action>> actions;
    for (const ArrangeMenuEntry& entry : entries) {
        if (entry.action == ArrangeMenuEntry::Action::divider) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(text(entry.title));
        action->setEnabled(entry.isEnabled);
        actions.emplace_back(action, entry.action);
    }
    // menu.exec runs its own event loop, and the widget may be destroyed while it runs; the guard
    // then skips perform, as it does when the menu is dismissed without a choice.
    QPointer<QWidget> self(widget);
    QAction* chosen = menu.exec(at);
    if (!self || chosen == nullptr) return;
    for (const auto& [action, what] : actions)
        if (action == chosen) perform(what);
}

// At opacity 1 or above the effect is removed altogether; below that, one opacity effect is made
// on first use and reused afterwards.
void setFade(QWidget* widget, double opacity) {
    auto* effect = static_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (opacity >= 1) {
        if (effect != nullptr) widget->setGraphicsEffect(nullptr);
        return;
    }
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect;
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

/// A chip that starts a sensor drag, with a shortcut menu and named accessibility actions.
class DraggableChip final : public SensorChipView, public ArrangeActions {
public:
    // inSubBar_ is fixed at construction by whether a place was given; it picks the help text, the
    // object-name prefix, the menu and the accessible value.
    DraggableChip(SensorsBarItem item, std::optional<int> place, SensorsSubBarModel& model)
        : SensorChipView(item, place, model.showsCost(item)), model_(model), inSubBar_(place.has_value()) {
        std::string help = inSubBar_ ? varnel::tr("Drag to move it, or out of the sub-bar to remove it",
                                                  "Drag to move it, or out of the sub-bar to remove it",
                                                  "Settings, Sensors: help of a sensor of the sub-bar")
                                     : varnel::tr("Drag to the sub-bar to show it in the menu bar",
                                                  "Drag to the sub-bar to show it in the menu bar",
                                                  "Settings, Sensors: help of an available sensor");
        // A sensor kept from before that this machine can't read says why first.
        if (const std::optional<std::string> why = model.unreadReason(item); why && inSubBar_)
            help = *why + "\n" + help;
        setToolTip(text(help));
        setAccessibleName(text(title(item)));
        // Each name is the area's prefix followed by toString(item), so chips of the same sensor
        // in the two areas get distinct names.
        setObjectName(QString::fromUtf8(inSubBar_ ? "sensorsSubBar.chip." : "sensorsAvailable.chip.") +
                      QString::fromUtf8(toString(item).data()));
    }

    // Names are the non-divider menu titles in menu order, so the accessibility actions match the
    // shortcut menu.
    QStringList arrangeActionNames() const override {
        QStringList names;
        for (const ArrangeMenuEntry& entry : entries())
            if (entry.action != ArrangeMenuEntry::Action::divider) names.append(text(entry.title));
        return names;
    }
    // Matching is by shown title: every non-divider entry with that title is performed, and an
    // unknown name does nothing.
    void doArrangeAction(const QString& name) override {
        for (const ArrangeMenuEntry& entry : entries())
            if (entry.action != ArrangeMenuEntry::Action::divider && text(entry.title) == name)
                model_.perform(item(), entry.action);
    }
    QString arrangeValue() const override {
        return text(inSubBar_ ? model_.cellValue(item()) : model_.availableValue(item()));
    }

protected:
    // ArrangeDragStart records the press so that a later move can decide whether a drag begins.
    void mousePressEvent(QMouseEvent* event) override { start_.press(event); }
    void mouseReleaseEvent(QMouseEvent*) override { start_.release(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!start_.startsDrag(event)) return;
        // Called before the drag runs, because both areas accept a drop only while the model's
        // session holds a sensor.
        model_.beginSensorDrag(item());
        runArrangeDrag(this, makeArrangeMimeData());
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The chosen entry goes through model_.perform, the same path the accessibility actions
        // take.
        runMenu(this, entries(), event->globalPos(),
                [this](ArrangeMenuEntry::Action action) { model_.perform(item(), action); });
    }

private:
    std::vector<ArrangeMenuEntry> entries() const {
        // A sub-bar chip uses its cell's menu; an available chip uses the model's available menu.
        if (inSubBar_) return model_.cellMenu(item());
        return {model_.availableMenu(item())};
    }

    SensorsSubBarModel& model_;
    bool inSubBar_;
    ArrangeDragStart start_;
};

// A drop needs both arrange mime data and a sensor held by the model's session; arrange data
// without a sensor is refused.
bool offersSensorDrop(const QMimeData* data, const SensorsSubBarModel& model) {
    return offersArrangeDrop(data) && model.session().sensor().has_value();
}

}  // namespace

SensorChipView::SensorChipView(SensorsBarItem item, std::optional<int> place, bool showsCost, QWidget* parent)
    : QWidget(parent), item_(item) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 10, 4);
    row->setSpacing(5);
    QString number;
    // The place is formatted with VNFormat::numberStyle(0, true), falling back to plain digits
    // when formatting yields nothing.
    if (place) {
        const std::optional<std::string> formatted = VNFormat::numberStyle(0, true).format(*place);
        number = text(formatted.value_or(std::to_string(*place)));
    }
    std::vector<QWidget*> parts{new ChipBadge(item, place, number),
                                new FormText(title(item), VNTextStyle::callout)};
    if (showsCost) {
        auto* gauge = new SymbolView("gauge.with.dots.needle.67percent", 10, VNColor::textSecondary);
        gauge->setToolTip(text(varnel::tr("Uses some CPU on each reading", "Uses some CPU on each reading",
                                          "Settings, Sensors: help of the gauge on an expensive sensor")));
        parts.push_back(gauge);
    }
    // Every part but the gauge lets mouse events through to the chip, so presses on the badge or
    // title start drags; the gauge keeps them so that its tooltip can show.
    for (QWidget* part : parts) {
        if (dynamic_cast<SymbolView*>(part) == nullptr) part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(part, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SensorChipView::paintEvent(QPaintEvent*) { paintArrangeChip(*this); }

/// The insertion capsule over the sub-bar, taking no pointer events.
class SensorsSubBar::Overlay final : public QWidget {
public:
    // Parented to the sub-bar and sized to it in resizeEvent; it ignores the mouse so presses and
    // drags reach what lies beneath.
    explicit Overlay(SensorsSubBar& bar) : QWidget(&bar), bar_(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const std::optional<Point>& mark = bar_.model_.drag().mark;
        if (!mark) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(qtColorIn(this, SettingsColors::accent));
        // Centred on the mark: from x−1.25 to x+1.25 and from y−13 to y+13.
        painter.drawRoundedRect(QRectF(mark->x - 1.25, mark->y - 13, 2.5, 26), 1.25, 1.25);
    }

private:
    SensorsSubBar& bar_;
};

SensorsSubBar::SensorsSubBar(SensorsSubBarModel& model, Executor& main, QWidget* parent)
    : QWidget(parent),
      model_(model),
      main_(main),
      flow_(new FlowLayout(SensorsSubBarModel::gap, this)),
      overlay_(new Overlay(*this)) {
    installArrangeAccessibility();
    setAcceptDrops(true);
    setObjectName(QStringLiteral("sensorsSubBar"));
    flow_->setContentsMargins(subBarPadding, subBarPadding, subBarPadding, subBarPadding);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The chips are built before the observations exist, so the sub-bar has content from the
    // start.
    rebuild();
    // The first closure only reads the items and their offered flags so the observation sees them;
    // a change refreshes the chips through afterArrangeDrag. Drag changes below only restyle.
    itemsObservation_ = Observation::rearming(
        [this] {
            (void)model_.items();
            (void)offered();
        },
        [this] { afterArrangeDrag(this, [this] { refresh(); }); });
    dragObservation_ = Observation::rearming(
        [this] {
            (void)model_.drag();
            (void)model_.session().sensor();
        },
        [this] { restyle(); });
}

SensorsSubBar::~SensorsSubBar() {
    // Both callbacks capture this; they are cancelled first thing in destruction.
    itemsObservation_.cancel();
    dragObservation_.cancel();
}

QWidget* SensorsSubBar::chip(SensorsBarItem item) const {
    const auto found = chips_.find(item);
    return found == chips_.end() ? nullptr : found->second;
}

// One flag per item in items order, the same shape as builtOffered_.
std::vector<bool> SensorsSubBar::offered() const {
    std::vector<bool> result;
    for (SensorsBarItem item : model_.items())
        result.push_back(model_.isOffered(item));
    return result;
}

void SensorsSubBar::refresh() {
    // built_ is nullopt until the first rebuild, which never equals a list. After that, chips are
    // rebuilt only when the order or an offered flag changed, while measuring always runs.
    if (built_ != model_.items() || builtOffered_ != offered()) rebuild();
    measure();
}

void SensorsSubBar::rebuild() {
    const std::vector<SensorsBarItem> items = model_.items();
    built_ = items;
    builtOffered_ = offered();
    // Old chips leave the layout and hide at once but are deleted later, since a chip may still be
    // inside one of its own handlers, such as the drag it started.
    for (auto& [item, widget] : chips_) {
        flow_->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    chips_.clear();
    // Places are 1-based, so the third sensor's chip shows 3. The event filter reports each chip's
    // moves and resizes so its frame is measured again.
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* made = new DraggableChip(items[i], static_cast<int>(i + 1), model_);
        made->installEventFilter(this);
        chips_[items[i]] = made;
        flow_->addWidget(made);
    }
    // New chips are stacked above the overlay, so it is raised again to keep the mark on top.
    overlay_->raise();
    updateGeometry();
    restyle();
    scheduleMeasure();
}

void SensorsSubBar::restyle() {
    for (const auto& [item, widget] : chips_)
        setFade(widget, model_.cellOpacity(item));
    // The overlay repaints so that a moved or cleared mark shows.
    overlay_->update();
}

void SensorsSubBar::scheduleMeasure() {
    // Any number of moves and resizes within one event-loop turn collapse into a single measure on
    // the next turn; the timer is tied to this widget, so it is dropped if the widget goes first.
    if (measurePending_) return;
    measurePending_ = true;
    QTimer::singleShot(0, this, [this] { measure(); });
}

void SensorsSubBar::measure() {
    measurePending_ = false;
    // activate applies any pending layout first, so the geometries read are current; they are in
    // sub-bar coordinates because the chips are its children.
    flow_->activate();
    std::map<SensorsBarItem, Rect> frames;
    for (const auto& [item, widget] : chips_) {
        const QRect g = widget->geometry();
        frames[item] = Rect{static_cast<double>(g.x()), static_cast<double>(g.y()),
                            static_cast<double>(g.width()), static_cast<double>(g.height())};
    }
    model_.setFrames(std::move(frames));
}

int SensorsSubBar::heightForWidth(int width) const {
    return std::max(subBarMinimumHeight, flow_->heightForWidth(width));
}

QSize SensorsSubBar::sizeHint() const {
    const QSize flow = flow_->sizeHint();
    return {flow.width(), std::max(subBarMinimumHeight, flow.height())};
}

QSize SensorsSubBar::minimumSizeHint() const { return {flow_->minimumSize().width(), subBarMinimumHeight}; }

void SensorsSubBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qtColorIn(this, VNColor::cardFill));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void SensorsSubBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay always covers the whole sub-bar, and a new width can rewrap the chips, so frames
    // are measured again.
    overlay_->setGeometry(rect());
    scheduleMeasure();
}

bool SensorsSubBar::eventFilter(QObject* watched, QEvent* event) {
    // Only chips are filtered; after a measure is scheduled, their moves and resizes are passed on
    // unchanged.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) scheduleMeasure();
    return QWidget::eventFilter(watched, event);
}

void SensorsSubBar::dragEnterEvent(QDragEnterEvent* event) {
    if (!offersSensorDrop(event->mimeData(), model_)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Entering and moving both report the pointer in sub-bar coordinates so the model can place
    // the mark; a leave clears it.
    model_.updateMark({event->position().x(), event->position().y()}, false);
}

void SensorsSubBar::dragMoveEvent(QDragMoveEvent* event) {
    if (!offersSensorDrop(event->mimeData(), model_)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    model_.updateMark({event->position().x(), event->position().y()}, false);
}

void SensorsSubBar::dragLeaveEvent(QDragLeaveEvent*) { model_.updateMark({}, true); }

void SensorsSubBar::dropEvent(QDropEvent* event) {
    const Point at{event->position().x(), event->position().y()};
    // The position is copied into the closure and the widget is guarded, because
    // performArrangeDrop is given the main executor and may run the closure after this handler
    // returns.
    QPointer<SensorsSubBar> self(this);
    performArrangeDrop(event->mimeData(), main_, [self, at] {
        if (self) self->model_.drop(at);
    });
    event->acceptProposedAction();
}

SensorsAvailable::SensorsAvailable(SensorsSubBarModel& model, Executor& main, QWidget* parent)
    : QWidget(parent), model_(model), main_(main), flow_(new FlowLayout(SensorsSubBarModel::gap, this)) {
    installArrangeAccessibility();
    setAcceptDrops(true);
    setObjectName(QStringLiteral("sensorsAvailable"));
    flow_->setContentsMargins(availablePadding, availablePadding, availablePadding, availablePadding);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Unlike the sub-bar, every sensor in allSensorsBarItems gets one chip for the widget's
    // lifetime, with no place; restyle only fades, shows or hides them.
    for (SensorsBarItem item : allSensorsBarItems) {
        auto* made = new DraggableChip(item, std::nullopt, model_);
        chips_[item] = made;
        flow_->addWidget(made);
    }
    restyle();
    // Restyles when the items, the drag state or the offered flag of any sensor read here changes.
    observation_ = Observation::rearming(
        [this] {
            (void)model_.items();
            (void)model_.drag();
            for (SensorsBarItem item : allSensorsBarItems)
                (void)model_.isOffered(item);
        },
        [this] { restyle(); });
}

SensorsAvailable::~SensorsAvailable() { observation_.cancel(); }

QWidget* SensorsAvailable::chip(SensorsBarItem item) const {
    const auto found = chips_.find(item);
    return found == chips_.end() ? nullptr : found->second;
}

void SensorsAvailable::restyle() {
    bool changed = false;
    for (const auto& [item, widget] : chips_) {
        setFade(widget, model_.availableOpacity(item));
        // Shown or hidden explicitly, so the layout's own showing of a new chip never overrides it.
        const bool offered = model_.isOffered(item);
        // A chip is updated when its shown state disagrees with offered (hidden but offered, or
        // shown but not), or when it has never been shown or hidden explicitly; geometry is
        // updated only then, while a repaint always follows.
        if (widget->isHidden() == offered || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            widget->setVisible(offered);
            changed = true;
        }
    }
    if (changed) updateGeometry();
    update();
}

int SensorsAvailable::heightForWidth(int width) const { return flow_->heightForWidth(width); }
QSize SensorsAvailable::sizeHint() const { return flow_->sizeHint(); }
// Keeps at least 44 points of height, so the area stays visible when no chip is shown.
QSize SensorsAvailable::minimumSizeHint() const { return {flow_->minimumSize().width(), 44}; }

// Drawn with the accent outline while the model says a sensor drag targets this area.
void SensorsAvailable::paintEvent(QPaintEvent*) { paintDropArea(*this, model_.drag().availableTargeted); }

void SensorsAvailable::dragEnterEvent(QDragEnterEvent* event) {
    if (!offersSensorDrop(event->mimeData(), model_)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Entering sets the targeted flag; moves leave it unchanged, and a leave or a drop clears it.
    model_.setAvailableTargeted(true);
}

void SensorsAvailable::dragMoveEvent(QDragMoveEvent* event) {
    if (!offersSensorDrop(event->mimeData(), model_)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void SensorsAvailable::dragLeaveEvent(QDragLeaveEvent*) { model_.setAvailableTargeted(false); }

void SensorsAvailable::dropEvent(QDropEvent* event) {
    // The flag is cleared before the drop is handed on. Removing the dragged sensor then runs
    // through performArrangeDrop behind a guard, as in the sub-bar's drop.
    model_.setAvailableTargeted(false);
    QPointer<SensorsAvailable> self(this);
    performArrangeDrop(event->mimeData(), main_, [self] {
        if (self) self->model_.removeDragged();
    });
    event->acceptProposedAction();
}

}  // namespace varnel
