#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

class QMimeData;
class QMouseEvent;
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

/// The press and move that start a drag: a press of the left button, then a move of at least the
/// platform's drag distance with it held.
class ArrangeDragStart {
public:
    void press(const QMouseEvent* event);
    void release() { pressedAt_.reset(); }
    /// True, once per press, for the move that starts the drag.
    bool startsDrag(const QMouseEvent* event);

private:
    std::optional<QPoint> pressedAt_;
};

/// Runs a real drag of `data` from `source` (which takes the data) and returns when it ends. While
/// it runs, the widgets of the arrangement must not be deleted: what would rebuild them waits with
/// `afterArrangeDrag`.
void runArrangeDrag(QWidget* source, QMimeData* data);
bool arrangeDragInProgress();
/// Runs `job` one event-loop turn from now, or, while an arrangement drag runs, one turn after it
/// ends; never when `context` is gone by then.
void afterArrangeDrag(QObject* context, std::function<void()> job);

/// Paints the frame of a place items are dropped on (the tray off the bar, the available sensors): a
/// dashed rounded border, in the accent colour over a faint accent fill while a drag targets it.
void paintDropArea(QWidget& area, bool targeted);

/// Paints a chip that can be dragged (a module off the bar, an available sensor): a capsule of the
/// dropdown's background with the card's stroke.
void paintArrangeChip(QWidget& chip);

}  // namespace varnel
