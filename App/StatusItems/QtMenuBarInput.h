#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <tuple>

#include "App/StatusItems/MenuBarInput.h"

class QEvent;

namespace varnel {

/// The pointer and event state of the Qt application for the menu bar controller: every mouse press
/// and release the application receives (seen through an application-wide event filter) becomes
/// the current event, stamped on the monotonic clock; monitors run on each left press or release.
/// Positions are converted to the y-up screen space of the primary screen.
///
/// Ctrl is this desktop's reordering modifier and its Control-click modifier; `isReorderModifier`
/// is the one place that maps it. GUI thread only; needs a QGuiApplication.
class QtMenuBarInput final : public QObject, public MenuBarInput {
public:
    QtMenuBarInput();
    ~QtMenuBarInput() override;

    /// True for the modifiers that make a drag of an item a reordering drag (and a click a
    /// Control-click).
    static bool isReorderModifier(Qt::KeyboardModifiers modifiers);

    std::optional<InputEvent> currentEvent() const override { return current_; }
    double uptime() const override;
    Point mouseLocation() const override;
    bool isLeftButtonDown() const override { return leftDown_; }
    bool isReorderModifierHeld() const override { return isReorderModifier(modifiers_); }
    std::function<void()> addMouseMonitor(MouseMonitorMask mask, std::function<void()> handler) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using EventKey = std::tuple<int, int, double, double, quint64>;
    EventKey lastKey_{};
    std::optional<InputEvent> current_;
    std::optional<Point> lastGlobal_;  // y-down global coordinates
    bool leftDown_ = false;
    Qt::KeyboardModifiers modifiers_;
    int nextMonitor_ = 1;
    std::map<int, std::pair<MouseMonitorMask, std::function<void()>>> monitors_;
    std::shared_ptr<QtMenuBarInput*> self_;
};

}  // namespace varnel
