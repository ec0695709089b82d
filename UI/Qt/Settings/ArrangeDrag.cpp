/*
 * Holds the drag plumbing shared by the arrangement editors: the mime data that marks an
 * arrangement drag, the check and dispatch of a drop, and the press-then-move threshold that
 * starts a drag. It also paints drop areas and chips. runArrangeDrag counts running blocking
 * drags. afterArrangeDrag queues jobs while any drag runs and turns them into zero-delay timers
 * once the count returns to zero, so rebuilds never happen under a running QDrag.
 */
#include "UI/Qt/Settings/ArrangeDrag.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

// The format name is built from arrangeDragFormat's bytes with an explicit size, so it doesn't
// depend on a terminating null.
const QString format =
    QString::fromUtf8(arrangeDragFormat.data(), static_cast<qsizetype>(arrangeDragFormat.size()));

// A job paired with a guarded context; the QPointer becomes null if the context object is
// destroyed, and the job is then dropped.
struct Deferred {
    QPointer<QObject> context;
    std::function<void()> job;
};

int dragsRunning = 0;
std::vector<Deferred>& deferred() {
    static std::vector<Deferred> jobs;
    return jobs;
}

// A zero-delay single shot with the context as receiver runs on the next event-loop turn; the
// check inside skips the job if the context died in between.
void schedule(Deferred entry) {
    QObject* context = entry.context;
    if (context == nullptr) return;
    QTimer::singleShot(0, context, [entry = std::move(entry)] {
        if (entry.context) entry.job();
    });
}

}  // namespace

QMimeData* makeArrangeMimeData() {
    auto* data = new QMimeData;
    const QByteArray identifier(arrangeDragType.data(), static_cast<qsizetype>(arrangeDragType.size()));
    data->setText(QString::fromUtf8(identifier));
    data->setData(format, identifier);
    return data;
}

// Any plain text is accepted here, so text-only drops still reach performArrangeDrop, which checks
// the text itself.
bool offersArrangeDrop(const QMimeData* data) {
    return data != nullptr && (data->hasFormat(format) || data->hasText());
}

void performArrangeDrop(const QMimeData* data, Executor& main, std::function<void()> action) {
    if (data == nullptr) return;
    if (data->hasFormat(format)) {
        action();
        return;
    }
    if (!data->hasText()) return;
    runIfArrangeText(data->text().toStdString(), main, std::move(action));
}

void ArrangeDragStart::press(const QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
}

bool ArrangeDragStart::startsDrag(const QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return false;
    // Manhattan distance from the press, e.g. a press at (10,10) and a move to (13,12) give 5;
    // with a drag distance of 10, no drag starts yet.
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return false;
    // Forgetting the press makes startsDrag return true only once per press.
    pressedAt_.reset();
    return true;
}

void runArrangeDrag(QWidget* source, QMimeData* data) {
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // What shows under the pointer is the platform's own.
    ++dragsRunning;
    // exec blocks in a nested event loop until the drag ends, which is why the counter brackets
    // it.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    --dragsRunning;
    // Only the end of the outermost drag releases the queue; swapping it into a local empties the
    // shared queue before the jobs are scheduled.
    if (dragsRunning == 0) {
        std::vector<Deferred> jobs;
        jobs.swap(deferred());
        for (Deferred& job : jobs)
            schedule(std::move(job));
    }
}

bool arrangeDragInProgress() { return dragsRunning > 0; }

void afterArrangeDrag(QObject* context, std::function<void()> job) {
    Deferred entry{context, std::move(job)};
    if (dragsRunning > 0)
        deferred().push_back(std::move(entry));
    else
        schedule(std::move(entry));
}

void paintDropArea(QWidget& area, bool targeted) {
    QPainter painter(&area);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the one-point dashed stroke inside the widget, and radius 7.5
    // lines up with the 8-point fill.
    const QRectF bounds = QRectF(area.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accent = qtColorIn(&area, SettingsColors::accent);
    if (targeted) {
        QColor fill = accent;
        fill.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(area.rect()), 8, 8);
    }
    QColor stroke = targeted ? accent : qtColorIn(&area, VNColor::textTertiary);
    // The idle border uses the tertiary text colour at 60% of its own alpha.
    if (!targeted) stroke.setAlphaF(stroke.alphaF() * 0.6);
    QPen pen(stroke, 1);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds, 7.5, 7.5);
}

void paintArrangeChip(QWidget& chip) {
    QPainter painter(&chip);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(chip.rect());
    // A radius of half the height rounds the ends into a capsule; the stroke's rect and radius are
    // inset by half a point to match.
    const double radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(qtColorIn(&chip, VNColor::popoverBackground));
    painter.drawRoundedRect(bounds, radius, radius);
    painter.setPen(QPen(qtColorIn(&chip, VNColor::cardStroke), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

}  // namespace varnel
