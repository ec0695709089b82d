#pragma once

#include <QObject>
#include <functional>

class QMimeData;
class QWidget;

namespace varnel {

class Executor;

/// The data of an arrangement drag: the identifier as plain text and as the UTF-8 bytes of the
/// arrangement format, nothing more (what is dragged is in the page's session).
QMimeData* makeArrangeMimeData();

/// Whether a drop target takes `data`: it carries the arrangement format or plain text.
bool offersArrangeDrop(const QMimeData* data);

/// A drop of `data` on an arrangement target: `action` runs at once when it carries the arrangement
/// format; otherwise its plain text is handed to `runIfArrangeText`, which posts `action` to `main`
/// when the text is exactly the identifier. Without either, nothing runs.
void performArrangeDrop(const QMimeData* data, Executor& main, std::function<void()> action);

/// Runs a real drag of `data` from `source` (which takes the data) and returns when it ends. While
/// it runs, the widgets of the arrangement must not be deleted: what would rebuild them waits with
/// `afterArrangeDrag`.
void runArrangeDrag(QWidget* source, QMimeData* data);
bool arrangeDragInProgress();
/// Runs `job` one event-loop turn from now, or, while an arrangement drag runs, one turn after it
/// ends; never when `context` is gone by then.
void afterArrangeDrag(QObject* context, std::function<void()> job);

}  // namespace varnel
