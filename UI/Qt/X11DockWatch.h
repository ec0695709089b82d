#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace varnel {

/// The desktop's docks (`_NET_WM_WINDOW_TYPE_DOCK` windows: panels) of other processes, kept up to
/// date by the X server's events instead of by looking again.
///
/// Where a window manager publishes its client list (`_NET_CLIENT_LIST`, else
/// `_NET_CLIENT_LIST_STACKING`) on the root window, the docks are the listed windows of the dock
/// type, and a change of the list (a property event on the root window) has the new windows looked
/// at, each once. Without one the root window's children and their children (a frame) are looked at
/// once, and then each child mapped on the root (its structure events). A dock's area, mapping and
/// reserved edges (`_NET_WM_STRUT_PARTIAL`, else `_NET_WM_STRUT`) are read when it is found and
/// again only when its own events say they changed. Atoms are interned once. Nothing the program
/// does to its own windows has a dock read again: its windows are never docks here.
///
/// The events on the docks and those of the root window's children that the watch asked for are
/// taken out of Qt's stream; Qt keeps every event it asked for itself.
///
/// Main thread only; none off X11.
class X11DockWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    /// A dock shown on the display.
    struct Dock {
        std::uint32_t window = 0;
        /// The window's area in the root window's pixels.
        QRect area;
        /// The edges it reserves, in the root's pixels.
        std::vector<QRect> reserved;
        /// The process that owns it (`_NET_WM_PID`), when it says.
        std::optional<std::uint32_t> pid;
        friend bool operator==(const Dock&, const Dock&) = default;
    };

    /// The application's watch, made at the first call; none off X11.
    static X11DockWatch* instance();
    ~X11DockWatch() override;
    X11DockWatch(const X11DockWatch&) = delete;
    X11DockWatch& operator=(const X11DockWatch&) = delete;

    /// The docks of other processes shown now.
    const std::vector<Dock>& docks() const noexcept { return shown_; }

    /// Calls `docksChanged` once after the docks shown, their areas or their reserved edges changed,
    /// and `touched` once after something that may change how a dock looks (a dock configured, mapped,
    /// exposed or with a property changed, the work area changed), each while `context` lives.
    void listen(QObject* context, std::function<void()> docksChanged, std::function<void()> touched);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    X11DockWatch(void* connection, std::uint32_t root);
    struct Known {
        Dock dock;
        bool mapped = false;
    };
    // Looks at windows not seen yet: the docks among them (or, without a client list, among their
    // children) are read and watched.
    void consider(const std::vector<std::uint32_t>& windows, bool framed);
    // Reads the dock windows' areas, mapping, owners and reserved edges; drops those gone.
    void read(const std::vector<std::uint32_t>& windows);
    void watchRootChildren(bool watch);
    void readList();
    void scanTree();
    // Applies what the events of this pass asked for, then tells the listeners.
    void settle();
    // The docks that are mapped now.
    std::vector<Dock> mappedDocks() const;
    void later();

    void* connection_;
    std::uint32_t root_;
    std::vector<std::uint32_t> atoms_;
    // The atom the window manager lists its clients in; none without one (the root's children are
    // watched instead).
    std::optional<std::uint32_t> listAtom_;
    bool rootChildrenWatched_ = false;
    std::map<std::uint32_t, Known> known_;
    // Windows looked at that are no docks of other processes.
    std::set<std::uint32_t> others_;
    std::set<std::uint32_t> stale_;
    std::vector<std::uint32_t> mapped_;
    bool listStale_ = false;
    bool touched_ = false;
    std::vector<Dock> shown_;
    QTimer settle_;
    struct Listener {
        QPointer<QObject> context;
        std::function<void()> docksChanged;
        std::function<void()> touched;
    };
    std::vector<Listener> listeners_;
};

}  // namespace varnel
