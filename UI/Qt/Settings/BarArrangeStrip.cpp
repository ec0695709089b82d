/*
 * Shows the menu bar arrangement as a strip of module cells, an other-apps mark and, when
 * combined, a box between two zone marks, all over a menu bar backdrop. It turns pointer, drag and
 * accessibility input into calls on BarArrangeModel. The model's slot shape decides which widgets
 * exist. When the observed shape changes, the strip rebuilds after any running drag, then measures
 * each cell's frame and the box's frame in strip coordinates and hands them back to the model. A
 * second observation restyles cell opacity and repaints when the drag state changes. An overlay
 * child paints the label and the insertion mark above everything else.
 */
#include "UI/Qt/Settings/BarArrangeStrip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/ArrangeAccessible.h"
#include "UI/Qt/Settings/ArrangeDrag.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuBarBackdrop.h"
#include "UI/Qt/Settings/MenuBarItemView.h"
#include "UI/Qt/Settings/OtherAppsMark.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// The translator comment shared by the cell's menu entries and its accessibility action names.
constexpr const char* menuComment = "Settings, Menu Bar: shortcut menu of an item of the arrangement";

QString text(const std::string& value) { return QString::fromStdString(value); }

// Shrinks a rect by half the pen width so a stroke of that width stays inside it, e.g. width 2 on
// (0,0,60,20) gives (1,1,58,18).
QRectF insideStroke(const QRectF& rect, double width) {
    const double half = width / 2;
    return rect.adjusted(half, half, -half, -half);
}

/// A module's cell: its item picture padded 2 points left and right, 22 high; dragged with a real
/// drag, with the cell menu and the named accessibility actions.
class ArrangeCell final : public QWidget, public ArrangeActions {
public:
    ArrangeCell(ModuleKind kind, BarArrangeModel& model, MenuBarItemView* picture)
        : kind_(kind), model_(model), picture_(picture) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->addWidget(picture, 0, Qt::AlignCenter);
        // The picture ignores the pointer, so presses and moves reach the cell, which runs the
        // drag and the menu.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(22);
        setToolTip(text(varnel::tr("Drag to move it, or to \u201COff the Menu Bar\u201D to remove it",
                                   "Drag to move it, or to \u201COff the Menu Bar\u201D to remove it",
                                   "Settings, Menu Bar: help of an item of the arrangement")));
        setAccessibleName(text(title(kind)));
        setObjectName(QStringLiteral("barArrange.cell.") + QString::fromUtf8(toString(kind).data()));
    }

    MenuBarItemView* picture() const { return picture_; }

    QStringList arrangeActionNames() const override {
        return {text(varnel::tr("Move Left", "Move Left", menuComment)),
                text(varnel::tr("Move Right", "Move Right", menuComment)),
                text(varnel::tr("Remove from Menu Bar", "Remove from Menu Bar", menuComment))};
    }
    // Compares against the same translated names the interface reports; index 0 moves left, 1
    // moves right and 2 removes.
    void doArrangeAction(const QString& name) override {
        const QStringList names = arrangeActionNames();
        if (name == names[0]) model_.move(kind_, -1);
        if (name == names[1]) model_.move(kind_, +1);
        if (name == names[2]) model_.remove(kind_);
    }
    QString arrangeValue() const override { return text(model_.cellValue(kind_)); }

protected:
    void mousePressEvent(QMouseEvent* event) override { start_.press(event); }
    void mouseReleaseEvent(QMouseEvent*) override { start_.release(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!start_.startsDrag(event)) return;
        // The session records which module is dragged before the drag starts, because the mime
        // data carries only the identifier; the strip's drop handlers refuse a drag whose session
        // holds no module.
        model_.session().startModule(kind_);
        runArrangeDrag(this, makeArrangeMimeData());
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu;
        takeOpenersAppearance(&menu, this);
        std::vector<std::pair<QAction*, ArrangeMenuEntry::Action>> actions;
        for (const ArrangeMenuEntry& entry : model_.cellMenu(kind_)) {
            if (entry.action == ArrangeMenuEntry::Action::divider) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(text(entry.title));
            action->setEnabled(entry.isEnabled);
            actions.emplace_back(action, entry.action);
        }
        // menu.exec runs a nested event loop in which queued rebuilds can delete this cell; the
        // QPointer tells whether the cell survived before the model is reached through it.
        QPointer<ArrangeCell> self(this);
        QAction* chosen = menu.exec(event->globalPos());
        if (!self || chosen == nullptr) return;
        // Each non-divider entry was paired with its QAction, so the chosen action maps back to
        // the model's action for this module.
        for (const auto& [action, what] : actions)
            if (action == chosen) model_.perform(kind_, what);
    }

private:
    ModuleKind kind_;
    BarArrangeModel& model_;
    MenuBarItemView* picture_;
    ArrangeDragStart start_;
};

/// A dashed zone beside the combined box, shown while a drag is over the strip.
class ZoneMark final : public QWidget {
public:
    explicit ZoneMark(const BarArrangeModel& model) : model_(model) {
        // The width is the model's zone constant, and the height of 20 matches the box's minimum
        // height.
        setFixedSize(static_cast<int>(BarArrangeModel::zone), 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Nothing is drawn while the drag has no mark, so the zone keeps its space but stays
        // invisible.
        if (!model_.drag().mark) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.45);
        QPen pen(qtColorIn(this, SettingsColors::accent), 1);
        pen.setDashPattern({3, 2});
        painter.setPen(pen);
        painter.drawRoundedRect(insideStroke(QRectF(rect()), 1), 5, 5);
    }

private:
    const BarArrangeModel& model_;
};

/// The combined box: its modules' cells 8 points apart (or "Drag modules here"), on the accent's
/// fill and stroke, stronger while the mark is inside it.
class CombinedBox final : public QWidget {
public:
    explicit CombinedBox(const BarArrangeModel& model) : model_(model) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        // Cells inside the box are the model's inner gap apart, with 4 points of padding on each
        // side.
        layout->setSpacing(static_cast<int>(BarArrangeModel::innerGap));
        setMinimumSize(60, 20);
        setAccessibleName(
            text(varnel::tr("Combined", "Combined", "Settings, Menu Bar: the combined item's box")));
    }
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        const bool inBox = model_.drag().markInBox;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = qtColorIn(this, SettingsColors::accent);
        QColor fill = accent;
        // While the mark is in the box, the fill alpha is 0.2 with an opaque 2-point stroke;
        // otherwise it is 0.1 with a 0.55-alpha 1-point stroke.
        fill.setAlphaF(inBox ? 0.2 : 0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        QColor stroke = accent;
        stroke.setAlphaF(inBox ? 1.0 : 0.55);
        const double width = inBox ? 2 : 1;
        painter.setPen(QPen(stroke, width));
        painter.setBrush(Qt::NoBrush);
        // insideStroke keeps the wider pen within the widget's bounds.
        painter.drawRoundedRect(insideStroke(QRectF(rect()), width), 5, 5);
    }

private:
    const BarArrangeModel& model_;
};

}  // namespace

/// Drawn over the strip, taking no pointer events: the "Combined" label over the box and the
/// insertion mark.
class BarArrangeStrip::Overlay final : public QWidget {
public:
    explicit Overlay(BarArrangeStrip& strip) : QWidget(&strip), strip_(strip) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const BarArrangeModel& model = strip_.model();
        const BarArrangeDrag& drag = model.drag();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = qtColorIn(this, SettingsColors::accent);
        // The label needs both a box widget and the box frame the model was given; adding the
        // ascent to y minus 15 puts the text's top 15 points above the box.
        if (strip_.box_ != nullptr && drag.box) {
            FontSpec font = VNTextStyle::caption2;
            font.weight = FontWeight::semibold;
            painter.setFont(widgetFont(font));
            painter.setPen(accent);
            const QFontMetricsF metrics(painter.font());
            painter.drawText(
                QPointF(drag.box->x, drag.box->y - 15 + metrics.ascent()),
                text(varnel::tr("Combined", "Combined", "Settings, Menu Bar: the combined item's box")));
        }
        if (drag.mark && strip_.row_ != nullptr) {
            // The mark is 22 points minus an inset at each end, centred on the row's height: 12
            // points tall inside the box (inset 5), 20 outside (inset 1), and 2.5 wide, centred on
            // the model's x.
            const double inset = drag.markInBox ? 5 : 1;
            const double top =
                strip_.row_->mapTo(&strip_, QPoint(0, 0)).y() + (strip_.row_->height() - 22) / 2.0;
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(QRectF(*drag.mark - 1.25, top + inset, 2.5, 22 - 2 * inset), 1.25, 1.25);
        }
    }

private:
    BarArrangeStrip& strip_;
};

BarArrangeStrip::BarArrangeStrip(BarArrangeModel& model, const BarRoundModel& previewBar,
                                 MenuBarRenderer& renderer, Executor& main, QWidget* parent)
    : QWidget(parent),
      model_(model),
      previewBar_(previewBar),
      renderer_(renderer),
      main_(main),
      overlay_(new Overlay(*this)) {
    // Makes sure the factory exists, so the cells' ArrangeActions interfaces are the ones
    // assistive tools see.
    installArrangeAccessibility();
    setAcceptDrops(true);
    setObjectName(QStringLiteral("barArrange"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds at once, so the strip has content before any observation fires.
    rebuild();
    // Reading shape() tracks the slots, box modules and combined flag. A change is deferred
    // through afterArrangeDrag, so no cell is deleted under a running drag, and refresh rebuilds
    // only if the shape really differs.
    shapeObservation_ = Observation::rearming([this] { (void)shape(); },
                                              [this] { afterArrangeDrag(this, [this] { refresh(); }); });
    // Reading the drag state and the session's module tracks both; a change only restyles and
    // repaints, keeping the existing widgets.
    dragObservation_ = Observation::rearming(
        [this] {
            (void)model_.drag();
            (void)model_.session().module();
        },
        [this] { restyle(); });
}

BarArrangeStrip::~BarArrangeStrip() {
    // Cancelling both observations first stops their callbacks from reaching the strip while it is
    // being destroyed.
    shapeObservation_.cancel();
    dragObservation_.cancel();
}

BarArrangeStrip::Shape BarArrangeStrip::shape() const {
    return {model_.slots(), model_.boxModules(), model_.isCombined()};
}

QWidget* BarArrangeStrip::cell(ModuleKind kind) const {
    const auto found = cells_.find(kind);
    return found == cells_.end() ? nullptr : found->second;
}

QWidget* BarArrangeStrip::makeCell(ModuleKind kind) {
    // The picture asks for the module's menu bar settings through this closure each time, which
    // holds the dashboard model by reference and the kind by value.
    auto* picture = new MenuBarItemView(kind, previewBar_, renderer_, [&model = model_.dashboard(), kind] {
        return model.preferences.settings(kind).menuBar;
    });
    auto* made = new ArrangeCell(kind, model_, picture);
    // The strip filters each cell's events, so a cell that moves or resizes triggers a new
    // measure.
    made->installEventFilter(this);
    cells_[kind] = made;
    return made;
}

void BarArrangeStrip::refresh() {
    // Rebuilds only when nothing has been built yet or the shape changed; measuring always
    // follows, since positions may have shifted.
    if (!built_ || *built_ != shape()) rebuild();
    measure();
}

void BarArrangeStrip::rebuild() {
    const Shape now = shape();
    built_ = now;
    // The map is cleared before new cells are made, so it holds only the cells of this build.
    cells_.clear();
    box_ = nullptr;
    boxGroup_ = nullptr;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The old backdrop is removed and hidden at once, so the new one takes its place now, while
    // its deletion waits for the event loop.
    if (backdrop_ != nullptr) {
        layout->removeWidget(backdrop_);
        backdrop_->hide();
        backdrop_->deleteLater();
    }
    // When combined, the top padding makes room for the "Combined" label the overlay draws above
    // the box.
    layout->setContentsMargins(0, now.combined ? static_cast<int>(combinedTopPadding) : 0, 0, 0);

    row_ = new QWidget;
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(BarArrangeModel::gap));
    row_->setMinimumSize(120, 22);
    // Stretches at both ends centre the items in the row.
    row->addStretch(1);
    // Slots are laid out in the model's order; a slot that shows nothing adds no widget.
    for (const BarArrangeSlot& slot : now.slots) {
        switch (slot.shows) {
            case BarArrangeSlot::Shows::nothing:
                break;
            case BarArrangeSlot::Shows::others:
                row->addWidget(new OtherAppsMark, 0, Qt::AlignVCenter);
                break;
            case BarArrangeSlot::Shows::cell:
                row->addWidget(makeCell(*slot.kind), 0, Qt::AlignVCenter);
                break;
            case BarArrangeSlot::Shows::box: {
                boxGroup_ = new QWidget;
                boxGroup_->setObjectName(QStringLiteral("barArrange.box"));
                auto* group = new QHBoxLayout(boxGroup_);
                group->setContentsMargins(0, 0, 0, 0);
                group->setSpacing(0);
                group->addWidget(new ZoneMark(model_), 0, Qt::AlignVCenter);
                auto* box = new CombinedBox(model_);
                box_ = box;
                box_->installEventFilter(this);
                // An empty box shows the hint in place of cells.
                if (now.boxModules.empty()) {
                    auto* hint = new FormText(varnel::tr("Drag modules here", "Drag modules here",
                                                         "Settings, Menu Bar: the empty combined box"),
                                              VNFont::detail, VNColor::textTertiary);
                    hint->setContentsMargins(6, 0, 6, 0);
                    box->row()->addWidget(hint, 0, Qt::AlignCenter);
                }
                for (ModuleKind kind : now.boxModules)
                    box->row()->addWidget(makeCell(kind), 0, Qt::AlignVCenter);
                group->addWidget(box_, 0, Qt::AlignVCenter);
                group->addWidget(new ZoneMark(model_), 0, Qt::AlignVCenter);
                row->addWidget(boxGroup_, 0, Qt::AlignVCenter);
                break;
            }
        }
    }
    row->addStretch(1);
    // The backdrop wraps the new row; its minimum width is the row's 120 plus the backdrop's
    // padding on each side.
    backdrop_ = new MenuBarBackdrop(row_);
    backdrop_->setMinimumWidth(120 + 2 * static_cast<int>(MenuBarBackdrop::horizontalPadding));
    layout->addWidget(backdrop_);
    // The overlay was created before this backdrop, so it is raised again to stay above the new
    // widgets.
    overlay_->raise();
    restyle();
    // Measuring waits a turn so the new layout can settle; onRebuilt then lets the owner react to
    // the new widgets.
    scheduleMeasure();
    if (onRebuilt) onRebuilt();
}

void BarArrangeStrip::restyle() {
    for (const auto& [kind, widget] : cells_)
        static_cast<ArrangeCell*>(widget)->picture()->setOpacity(model_.cellOpacity(kind));
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
    overlay_->update();
}

void BarArrangeStrip::scheduleMeasure() {
    // The pending flag collapses many moves and resizes within one turn into a single measure.
    if (measurePending_) return;
    measurePending_ = true;
    QTimer::singleShot(0, this, [this] { measure(); });
}

void BarArrangeStrip::measure() {
    measurePending_ = false;
    // Activating both layouts first brings geometries up to date, so the frames reflect any
    // pending layout change.
    if (layout() != nullptr) layout()->activate();
    if (row_ != nullptr && row_->layout() != nullptr) row_->layout()->activate();
    // Frames are in strip coordinates, the same space as the drag events' x and the overlay's
    // drawing.
    const auto frameOf = [this](const QWidget* widget) {
        const QPoint at = widget->mapTo(this, QPoint(0, 0));
        return Rect{static_cast<double>(at.x()), static_cast<double>(at.y()),
                    static_cast<double>(widget->width()), static_cast<double>(widget->height())};
    };
    std::map<ModuleKind, Rect> frames;
    for (const auto& [kind, widget] : cells_)
        frames[kind] = frameOf(widget);
    model_.setFrames(std::move(frames));
    // Without a box widget the model gets no box frame, and the overlay then draws no label.
    model_.setBox(box_ != nullptr ? std::optional<Rect>(frameOf(box_)) : std::nullopt);
    overlay_->update();
}

void BarArrangeStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay is not in the layout, so it is sized by hand to cover the whole strip.
    overlay_->setGeometry(rect());
    scheduleMeasure();
}

bool BarArrangeStrip::eventFilter(QObject* watched, QEvent* event) {
    // The base filter's result is passed through, so the watched widgets still receive their
    // events.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) scheduleMeasure();
    return QWidget::eventFilter(watched, event);
}

void BarArrangeStrip::dragEnterEvent(QDragEnterEvent* event) {
    // Refuses a drag unless it carries arrangement data and the session holds a module, so a drag
    // without a dragged module is never marked here.
    if (!offersArrangeDrop(event->mimeData()) || !model_.session().module()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The pointer's x is in strip coordinates, the same space measure gave the model's frames in.
    model_.updateMark(event->position().x(), false);
}

void BarArrangeStrip::dragMoveEvent(QDragMoveEvent* event) {
    if (!offersArrangeDrop(event->mimeData()) || !model_.session().module()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    model_.updateMark(event->position().x(), false);
}

void BarArrangeStrip::dragLeaveEvent(QDragLeaveEvent*) { model_.updateMark(0, true); }

void BarArrangeStrip::dropEvent(QDropEvent* event) {
    const double x = event->position().x();
    QPointer<BarArrangeStrip> self(this);
    // On the text path the drop runs later, posted to the main executor, by which time the strip
    // may be gone; the QPointer skips it then, and x is captured at drop time.
    performArrangeDrop(event->mimeData(), main_, [self, x] {
        if (self) self->model_.drop(x);
    });
    event->acceptProposedAction();
}

}  // namespace varnel
