#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/ViewEnvironment.h"

class QWidget;

namespace varnel {

/// Reports the frame of a widget inside the dropdown, in its window's points (origin top left), under
/// an anchor id through the environment's `sidePanelAnchorReporter`: after the first layout and
/// whenever the frame changes because the widget or any ancestor moved or resized (scrolling and card
/// reordering included), at most once per event-loop turn and only while the widget is shown. Without
/// a reporter nothing is reported. Lives as long as its widget. Main thread.
class SidePanelAnchor final : public QObject {
public:
    SidePanelAnchor(QWidget* widget, std::string id, std::optional<SidePanelAnchorReporter> reporter);

    const std::string& id() const noexcept { return id_; }
    /// Reports now when the frame differs from the last one reported (what the posted report does).
    void reportNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchAncestors();
    void schedule();

    QWidget* widget_;
    std::string id_;
    std::optional<SidePanelAnchorReporter> reporter_;
    std::vector<QPointer<QWidget>> watched_;
    std::optional<Rect> last_;
    bool scheduled_ = false;
};

/// Makes `widget` a side-panel anchor under `id`, reporting through `environment`'s reporter; returns
/// `widget`.
QWidget* sidePanelAnchor(QWidget* widget, const std::string& id, const ViewEnvironment& environment);

}  // namespace varnel
