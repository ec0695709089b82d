/*
 * Builds the tray of modules that are off the menu bar and handles drags in both directions. Each
 * TrayChip starts a drag toward the strip, or adds its module from its menu or accessibility
 * action. The tray itself accepts a dragged cell and removes it from the bar. The chips mirror the
 * dashboard's off-bar list: an observation reacts to changes in that list and refreshes once any
 * drag in progress ends, and refresh rebuilds only when the list differs from the one last built.
 * Every edit goes through the shared BarArrangeModel, whose drag session tells the tray whether a
 * module is being dragged.
 */
#include "UI/Qt/Settings/OffBarTray.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/ModuleBadge.h"
#include "UI/Qt/Settings/ArrangeAccessible.h"
#include "UI/Qt/Settings/ArrangeDrag.h"
#include "UI/Qt/Settings/FlowLayout.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// Inset on every side of the chips' flow layout.
constexpr int padding = 10;

// Used by the context menu, the action list and doArrangeAction alike, so the name offered and the
// name matched always come from this one function.
QString addTitle() {
    return QString::fromStdString(
        varnel::tr("Add to Menu Bar", "Add to Menu Bar",
                   "Settings, Menu Bar: shortcut menu of a module off the menu bar"));
}

/// A module off the menu bar: its badge and title on a capsule; dragged to the strip with a real drag.
class TrayChip final : public QWidget, public ArrangeActions {
public:
    TrayChip(ModuleKind kind, BarArrangeModel& model) : kind_(kind), model_(model) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 10, 4);
        row->setSpacing(6);
        for (QWidget* part : std::initializer_list<QWidget*>{
                 new ModuleBadge(kind, 18), new FormText(title(kind), VNTextStyle::callout)}) {
            // Badge and title pass the mouse through, so every press and move reaches the chip,
            // which tracks where a drag starts.
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(part, 0, Qt::AlignVCenter);
        }
        setToolTip(QString::fromStdString(varnel::tr(
            "Drag to the preview to add it to the menu bar", "Drag to the preview to add it to the menu bar",
            "Settings, Menu Bar: help of a module off the menu bar")));
        setAccessibleName(QString::fromStdString(title(kind)));
        // The kind's string form goes into the object name, so each chip can be found by name.
        setObjectName(QStringLiteral("barArrange.chip.") + QString::fromUtf8(toString(kind).data()));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QStringList arrangeActionNames() const override { return {addTitle()}; }
    void doArrangeAction(const QString& name) override {
        // Any other action name is ignored.
        if (name == addTitle()) model_.add(kind_);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintArrangeChip(*this); }
    void mousePressEvent(QMouseEvent* event) override { start_.press(event); }
    void mouseReleaseEvent(QMouseEvent*) override { start_.release(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        // startsDrag decides when the press has moved far enough. Only then is the kind handed to
        // the drag session, before the drag runs, so the drop targets can read it from the
        // session.
        if (!start_.startsDrag(event)) return;
        model_.session().startModule(kind_);
        runArrangeDrag(this, makeArrangeMimeData());
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu;
        takeOpenersAppearance(&menu, this);
        QAction* add = menu.addAction(addTitle());
        // exec blocks in a nested event loop, so the chip can be deleted before it returns. The
        // guard skips the add in that case, because model_ would then belong to a destroyed chip.
        QPointer<TrayChip> self(this);
        if (menu.exec(event->globalPos()) == add && self) model_.add(kind_);
    }

private:
    ModuleKind kind_;
    BarArrangeModel& model_;
    ArrangeDragStart start_;
};

}  // namespace

OffBarTray::OffBarTray(BarArrangeModel& model, Executor& main, QWidget* parent)
    : QWidget(parent),
      model_(model),
      main_(main),
      flow_(new FlowLayout(6, this)),
      empty_(new FormText(varnel::tr("All modules are in the menu bar.", "All modules are in the menu bar.",
                                     "Settings, Menu Bar: the tray when every module is on"),
                          VNTextStyle::callout, VNColor::textTertiary)) {
    installArrangeAccessibility();
    setAcceptDrops(true);
    setObjectName(QStringLiteral("barArrange.tray"));
    flow_->setContentsMargins(padding, padding, padding, padding);
    empty_->setContentsMargins(0, 4, 0, 4);
    // The empty text goes into the flow first, so it always precedes the chips.
    flow_->addWidget(empty_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rebuild();
    // Chips already exist from the rebuild above. The first closure only reads the off-bar list. A
    // change then defers refresh until any drag in progress has ended.
    observation_ = Observation::rearming([this] { (void)model_.dashboard().offBarModules(); },
                                         [this] { afterArrangeDrag(this, [this] { refresh(); }); });
}

// Cancelled first, so the observation cannot call back into a tray that is being destroyed.
OffBarTray::~OffBarTray() { observation_.cancel(); }

QWidget* OffBarTray::chip(ModuleKind kind) const {
    const auto found = chips_.find(kind);
    // nullptr for a module that has no chip, which means it is on the bar.
    return found == chips_.end() ? nullptr : found->second;
}

void OffBarTray::refresh() {
    // Equal lists keep the existing chip widgets and their state; only a different list or order
    // rebuilds.
    if (built_ != model_.dashboard().offBarModules()) rebuild();
}

void OffBarTray::rebuild() {
    const std::vector<ModuleKind> off = model_.dashboard().offBarModules();
    built_ = off;
    for (auto& [kind, widget] : chips_) {
        flow_->removeWidget(widget);
        widget->hide();
        // Old chips are hidden and taken out of the layout at once but freed with deleteLater, so
        // a chip still on the call stack is not destroyed under itself.
        widget->deleteLater();
    }
    chips_.clear();
    // The empty text shows only when no module is off the bar. Chips follow it in list order.
    empty_->setVisible(off.empty());
    for (ModuleKind kind : off) {
        auto* made = new TrayChip(kind, model_);
        chips_[kind] = made;
        flow_->addWidget(made);
    }
    updateGeometry();
}

// Never shorter than 44, even when empty; otherwise the flow's wrapped height for this width
// decides.
int OffBarTray::heightForWidth(int width) const { return std::max(44, flow_->heightForWidth(width)); }

QSize OffBarTray::sizeHint() const {
    const QSize flow = flow_->sizeHint();
    return {flow.width(), std::max(44, flow.height())};
}

// Minimum width follows the flow; height is held at 44.
QSize OffBarTray::minimumSizeHint() const { return {flow_->minimumSize().width(), 44}; }

void OffBarTray::setTargeted(bool targeted) {
    // Repaints only when the state actually changes.
    if (targeted_ == targeted) return;
    targeted_ = targeted;
    update();
}

void OffBarTray::paintEvent(QPaintEvent*) { paintDropArea(*this, targeted_); }

void OffBarTray::dragEnterEvent(QDragEnterEvent* event) {
    // Accepts only arrange drags while the session holds a module, so other drags get no
    // highlight.
    if (!offersArrangeDrop(event->mimeData()) || !model_.session().module()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void OffBarTray::dragMoveEvent(QDragMoveEvent* event) {
    // Each move is tested again, because ignoring a move refuses a drop at that position.
    if (!offersArrangeDrop(event->mimeData()) || !model_.session().module()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

// Clears the accent when the drag leaves without dropping.
void OffBarTray::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void OffBarTray::dropEvent(QDropEvent* event) {
    setTargeted(false);
    QPointer<OffBarTray> self(this);
    // The callback may run through the main executor after this call returns, so it reaches the
    // model only while the tray still exists.
    performArrangeDrop(event->mimeData(), main_, [self] {
        if (self) self->model_.removeDragged();
    });
    event->acceptProposedAction();
}

}  // namespace varnel
