#include "UI/Qt/Settings/ArrangeDrag.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>
#include "UI/Settings/ArrangeDragSession.h"

namespace varnel {

namespace {

const QString format =
    QString::fromUtf8(arrangeDragFormat.data(), static_cast<qsizetype>(arrangeDragFormat.size()));

struct Deferred {
    QPointer<QObject> context;
    std::function<void()> job;
};

int dragsRunning = 0;
std::vector<Deferred>& deferred() {
    static std::vector<Deferred> jobs;
    return jobs;
}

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
    if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return false;
    pressedAt_.reset();
    return true;
}

void runArrangeDrag(QWidget* source, QMimeData* data) {
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // What shows under the pointer is the platform's own.
    ++dragsRunning;
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    --dragsRunning;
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

}  // namespace varnel
