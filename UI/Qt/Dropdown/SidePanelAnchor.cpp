/*
 * Reports a widget's frame, in its window's coordinates, under an id through an optional reporter
 * callback. The anchor filters events on the widget and each ancestor up to the window. Moves,
 * resizes, shows and reparenting post one zero-delay report per event-loop turn. reportNow drops
 * frames equal to the last one sent. The widget is the anchor's QObject parent.
 */
#include "UI/Qt/Dropdown/SidePanelAnchor.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace varnel {

SidePanelAnchor::SidePanelAnchor(QWidget* widget, std::string id,
                                 std::optional<SidePanelAnchorReporter> reporter)
    : QObject(widget), widget_(widget), id_(std::move(id)), reporter_(std::move(reporter)) {
    // With no callable reporter, no filters or timer are set up and the anchor stays inert.
    if (!reporter_ || !reporter_->report) return;
    watchAncestors();
    schedule();
}

void SidePanelAnchor::watchAncestors() {
    // Old filters are removed first, so ancestors left behind by a reparent stop feeding events.
    // QPointer skips ancestors already destroyed.
    for (const QPointer<QWidget>& watched : watched_)
        if (watched) watched->removeEventFilter(this);
    watched_.clear();
    for (QWidget* w = widget_; w != nullptr; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.emplace_back(w);
        // The chain stops at the window, because frames are measured relative to it.
        if (w->isWindow()) break;
    }
}

void SidePanelAnchor::schedule() {
    // The flag coalesces events: ten resizes in one turn post a single report.
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        reportNow();
    });
}

void SidePanelAnchor::reportNow() {
    if (!reporter_ || !reporter_->report || !widget_->isVisible()) return;
    const QPoint origin = widget_->mapTo(widget_->window(), QPoint(0, 0));
    const Rect frame{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                     static_cast<double>(widget_->width()), static_cast<double>(widget_->height())};
    // A move that ends at the same origin and size sends nothing.
    if (last_ && *last_ == frame) return;
    last_ = frame;
    reporter_->report(id_, frame);
}

bool SidePanelAnchor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
            // A new parent means a new ancestor chain, so the filters are rebuilt before
            // reporting.
            watchAncestors();
            schedule();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            schedule();
            break;
        default:
            break;
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

QWidget* sidePanelAnchor(QWidget* widget, const std::string& id, const ViewEnvironment& environment) {
    // The anchor is not kept here; the widget owns it as a QObject child.
    new SidePanelAnchor(widget, id, environment.sidePanelAnchorReporter);
    return widget;
}

}  // namespace varnel
