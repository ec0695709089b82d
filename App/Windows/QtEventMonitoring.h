#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "App/Windows/EventMonitoring.h"
#include "UI/Dropdown/ScreenSpace.h"

namespace varnel {

/// Event monitors over Qt. Local monitors are one application event filter that sees mouse and key
/// presses as they reach a top-level window, before any widget. Linux gives an application no
/// clicks of other applications; losing the activation (another application's window took the
/// focus, which a click in it does) stands in for them: each global monitor then sees one left
/// mouse-down, read at the pointer's position. Main thread only.
class QtEventMonitoring final : public QObject, public EventMonitoring {
public:
    explicit QtEventMonitoring(const ScreenSource& screens);
    ~QtEventMonitoring() override;

    std::optional<MonitorID> addGlobalMonitor(EventMask mask,
                                              std::function<void(const MonitoredEvent&)> handler) override;
    std::optional<MonitorID> addLocalMonitor(EventMask mask,
                                             std::function<bool(const MonitoredEvent&)> handler) override;
    void removeMonitor(MonitorID monitor) override;
    Point mouseLocation() const override;

    /// The application lost the activation: the global monitors see a mouse-down.
    void applicationDeactivated();

    /// How many monitors are installed.
    std::size_t monitorCount() const { return global_.size() + local_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Global {
        EventMask mask;
        std::function<void(const MonitoredEvent&)> handler;
    };
    struct Local {
        EventMask mask;
        std::function<bool(const MonitoredEvent&)> handler;
    };
    const ScreenSource& screens_;
    MonitorID lastID_ = 0;
    std::map<MonitorID, Global> global_;
    std::map<MonitorID, Local> local_;
    bool filtering_ = false;
};

}  // namespace varnel
