/*
 * Tracks the dock windows of other processes on the first screen, over the xcb connection Qt uses.
 * Docks come from the window manager's client list or, when none is published, from the root's
 * children and their children. consider() sorts new windows into known_ docks and others_, and
 * read() fills each dock's area, mapping, pid and reserved edges. The native event filter never
 * waits on the server: it marks docks stale, queues mapped root children or flags the list, then
 * starts a zero-delay timer. settle() applies those marks, compares the mapped docks with the last
 * set and notifies listeners.
 */
#include "UI/Qt/X11DockWatch.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace varnel {

namespace {

// Indexes into atomNames and atoms_, so this order must match atomNames; atomCount, last, is the
// number of atoms.
enum Atom : std::size_t {
    clientList,
    clientListStacking,
    windowType,
    dockType,
    strutPartial,
    strut,
    pid,
    workArea,
    atomCount,
};

// atoms_[i] holds the atom interned for name i, or XCB_ATOM_NONE when interning failed.
constexpr std::array<std::string_view, atomCount> atomNames{
    "_NET_CLIENT_LIST",      "_NET_CLIENT_LIST_STACKING",
    "_NET_WM_WINDOW_TYPE",   "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT",
    "_NET_WM_PID",           "_NET_WORKAREA",
};

// What the watch asks of a dock's window: its geometry and mapping, its properties, its exposures.
constexpr std::uint32_t dockEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_EXPOSURE;

// Null without an application or off X11, which instance() turns into no watch.
xcb_connection_t* qtConnection() {
    auto* application = qGuiApp;
    if (application == nullptr) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Owns one xcb reply, which xcb allocates with malloc, and frees it with std::free at scope end. A
// null reply is allowed and tested through operator bool. It cannot be copied, so each reply is
// freed once.
template <typename Reply>
struct Freed {
    Reply* reply;
    explicit Freed(Reply* r) : reply(r) {}
    ~Freed() { std::free(reply); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// The 32-bit values of a property reply of `type`; empty when the window has none.
std::vector<std::uint32_t> values(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
    std::vector<std::uint32_t> found;
    const Freed reply(xcb_get_property_reply(c, cookie, nullptr));
    // A reply of another type or format gives an empty result, as if the property were unset.
    if (reply && reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
        // The value length is in bytes, so 48 bytes give 12 values.
        found.assign(data, data + xcb_get_property_value_length(reply.reply) / 4);
    }
    return found;
}

// Sends the request without waiting, so callers can batch many requests into one round trip.
// length counts 32-bit units from offset 0, so the default 64 reads at most 256 bytes.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t length = 64) {
    return xcb_get_property(c, 0, window, property, type, 0, length);
}

// Whether the window is one of this program's own (Qt made it): never a dock of another process.
bool own(xcb_window_t window) {
    // Only windows with a platform handle are compared, so the check never makes Qt create a
    // native window.
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(), [window](const QWindow* shown) {
        return shown->handle() != nullptr && shown->winId() == window;
    });
}

// The QPointer clears itself when the watch is destroyed with the application.
QPointer<X11DockWatch>& made() {
    static QPointer<X11DockWatch> watch;
    return watch;
}

}  // namespace

X11DockWatch* X11DockWatch::instance() {
    if (made()) return made();
    xcb_connection_t* c = qtConnection();
    if (c == nullptr) return nullptr;
    // Only the first screen's root is watched; a connection with no screens gives no watch.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 0) return nullptr;
    auto* watch = new X11DockWatch(c, screens.data->root);
    // Ends with the application, before its connection closes.
    watch->setParent(QCoreApplication::instance());
    made() = watch;
    return watch;
}

// Interns every atom, then finds the current docks. shown_ is filled directly without calling
// listeners, since none can be registered yet.
X11DockWatch::X11DockWatch(void* connection, std::uint32_t root) : connection_(connection), root_(root) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // Every atom asked at once: one round trip.
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
    for (std::size_t i = 0; i < atomCount; ++i)
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<std::uint16_t>(atomNames[i].size()), atomNames[i].data());
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        const Freed reply(xcb_intern_atom_reply(c, cookie, nullptr));
        // A failed intern keeps its slot as XCB_ATOM_NONE so the Atom indexes still line up.
        atoms_.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    }
    // A zero-interval single shot fires once control returns to the event loop, so every event
    // handled in one pass shares one settle().
    settle_.setSingleShot(true);
    settle_.setInterval(0);
    QObject::connect(&settle_, &QTimer::timeout, this, [this] { settle(); });
    // Qt already hears the root window's property changes (its work area among them).
    QCoreApplication::instance()->installNativeEventFilter(this);
    readList();
    if (!listAtom_) scanTree();
    shown_ = mappedDocks();
}

X11DockWatch::~X11DockWatch() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11DockWatch::listen(QObject* context, std::function<void()> docksChanged,
                          std::function<void()> touched) {
    listeners_.push_back({context, std::move(docksChanged), std::move(touched)});
}

// Does nothing when the state already matches.
void X11DockWatch::watchRootChildren(bool watch) {
    if (watch == rootChildrenWatched_) return;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // The root's events are Qt's too: its own mask is kept, the children's structure added or taken.
    const Freed attributes(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root_), nullptr));
    // If the attributes cannot be read, the flag stays unchanged and the next call tries again.
    if (!attributes) return;
    // your_event_mask is this connection's own mask on the root; writing it back with one bit
    // changed leaves every other selection in place.
    std::uint32_t mask = attributes->your_event_mask;
    mask = watch ? (mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) : (mask & ~XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    rootChildrenWatched_ = watch;
}

// Without any list, listAtom_ is reset and nothing else changes.
void X11DockWatch::readList() {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // Published at all (an empty list counts): the property's type says it.
    const auto list = [&](Atom name) -> std::optional<std::vector<std::uint32_t>> {
        const Freed reply(
            xcb_get_property_reply(c, askProperty(c, root_, atoms_[name], XCB_ATOM_WINDOW, 65536), nullptr));
        // An unset property comes back with type None, so checking the type separates no list from
        // an empty one.
        if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32) return std::nullopt;
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
        return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(reply.reply) / 4);
    };
    // The stacking list only where the window manager publishes no plain one.
    std::optional<std::vector<std::uint32_t>> clients = list(clientList);
    if (clients) {
        listAtom_ = atoms_[clientList];
    } else if ((clients = list(clientListStacking))) {
        listAtom_ = atoms_[clientListStacking];
    } else {
        listAtom_.reset();
        return;
    }
    // A client list makes the root children's structure events unnecessary.
    watchRootChildren(false);
    // Windows no longer listed are forgotten; listed ones not seen yet are looked at.
    const std::set<std::uint32_t> now(clients->begin(), clients->end());
    // Pruning others_ too means a window that leaves the list and returns is looked at again.
    std::erase_if(others_, [&](std::uint32_t window) { return !now.contains(window); });
    std::erase_if(known_, [&](const auto& entry) { return !now.contains(entry.first); });
    // framed is false: listed windows are the clients themselves.
    consider(*clients, false);
}

void X11DockWatch::scanTree() {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // Watched first, so that no child mapped during the look is missed.
    watchRootChildren(true);
    // On a failed query nothing is found, but the root's children stay watched, so windows mapped
    // later are still caught.
    const Freed tree(xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.reply);
    consider(std::vector<std::uint32_t>(children, children + xcb_query_tree_children_length(tree.reply)),
             true);
}

// Asks for the type of every new window before reading any reply, so a batch costs one round trip;
// the frames' trees and their children's types work the same way. New docks get an empty known_
// entry, their event mask and a read.
void X11DockWatch::consider(const std::vector<std::uint32_t>& windows, bool framed) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    std::vector<std::uint32_t> fresh;
    for (const std::uint32_t window : windows)
        if (!known_.contains(window) && !others_.contains(window) && !own(window)) fresh.push_back(window);
    if (fresh.empty()) return;
    std::vector<xcb_get_property_cookie_t> types;
    types.reserve(fresh.size());
    for (const std::uint32_t window : fresh)
        types.push_back(askProperty(c, window, atoms_[windowType], XCB_ATOM_ATOM));
    std::vector<std::uint32_t> docks;
    std::vector<std::uint32_t> frames;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const std::vector<std::uint32_t> kinds = values(c, types[i], XCB_ATOM_ATOM);
        // A window may list several types; the dock type anywhere in the list makes it a dock.
        if (std::find(kinds.begin(), kinds.end(), atoms_[dockType]) != kinds.end())
            docks.push_back(fresh[i]);
        else
            frames.push_back(fresh[i]);
    }
    // Without a client list a window manager that frames docks holds the dock one level down.
    if (framed && !frames.empty()) {
        // The children of each frame are queried; any child whose type includes dock is taken,
        // while the frame itself still joins others_.
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const std::uint32_t frame : frames)
            trees.push_back(xcb_query_tree(c, frame));
        std::vector<std::uint32_t> inner;
        for (const xcb_query_tree_cookie_t cookie : trees) {
            const Freed tree(xcb_query_tree_reply(c, cookie, nullptr));
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.reply);
            inner.insert(inner.end(), children, children + xcb_query_tree_children_length(tree.reply));
        }
        std::vector<xcb_get_property_cookie_t> innerTypes;
        for (const std::uint32_t window : inner)
            innerTypes.push_back(askProperty(c, window, atoms_[windowType], XCB_ATOM_ATOM));
        for (std::size_t i = 0; i < inner.size(); ++i) {
            const std::vector<std::uint32_t> kinds = values(c, innerTypes[i], XCB_ATOM_ATOM);
            if (std::find(kinds.begin(), kinds.end(), atoms_[dockType]) != kinds.end() && !own(inner[i]))
                docks.push_back(inner[i]);
        }
    }
    // This includes frames that hold docks, so their own map events are then ignored while the
    // inner dock is tracked directly.
    others_.insert(frames.begin(), frames.end());
    for (const std::uint32_t dock : docks) {
        // Inserts a default, unmapped entry, so the event filter counts the window as a dock
        // before read() fills it in.
        known_[dock];
        // Its own events from now on; a window already gone answers with an error, dropped here.
        xcb_discard_reply(
            c, xcb_change_window_attributes_checked(c, dock, XCB_CW_EVENT_MASK, &dockEvents).sequence);
    }
    read(docks);
}

// Sends six requests per window, then collects the replies in the same order. A window missing
// attributes, geometry or position is erased. One whose _NET_WM_PID equals this process moves to
// others_. Each other window gets its mapping and a Dock rebuilt from scratch.
void X11DockWatch::read(const std::vector<std::uint32_t>& windows) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t at;
        xcb_get_property_cookie_t pid, partial, strut;
    };
    std::vector<Asked> asked;
    for (const std::uint32_t window : windows)
        asked.push_back({xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
                         xcb_translate_coordinates(c, window, root_, 0, 0),
                         askProperty(c, window, atoms_[pid], XCB_ATOM_CARDINAL),
                         askProperty(c, window, atoms_[strutPartial], XCB_ATOM_CARDINAL),
                         askProperty(c, window, atoms_[strut], XCB_ATOM_CARDINAL)});
    // The first screen, matching the root that instance() chose; its size places the right and
    // bottom reservations.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int rootWidth = screen->width_in_pixels;
    const int rootHeight = screen->height_in_pixels;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::uint32_t window = windows[i];
        const Freed attributes(xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
        const Freed geometry(xcb_get_geometry_reply(c, asked[i].geometry, nullptr));
        const Freed at(xcb_translate_coordinates_reply(c, asked[i].at, nullptr));
        // Every reply is collected before the checks below, so none is left pending for a skipped
        // window.
        const std::vector<std::uint32_t> owner = values(c, asked[i].pid, XCB_ATOM_CARDINAL);
        std::vector<std::uint32_t> reserved = values(c, asked[i].partial, XCB_ATOM_CARDINAL);
        std::vector<std::uint32_t> plain = values(c, asked[i].strut, XCB_ATOM_CARDINAL);
        if (!attributes || !geometry || !at) {
            // Gone: forgotten until it is listed or mapped again.
            known_.erase(window);
            continue;
        }
        // A dock of this process that own() did not recognise is caught here by its pid.
        if (!owner.empty() && owner.front() == std::uint32_t(::getpid())) {
            known_.erase(window);
            others_.insert(window);
            continue;
        }
        Known& known = known_[window];
        // Viewable and unviewable both count as mapped.
        known.mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        // Translating (0, 0) to the root gives the window's origin in root pixels, whatever its
        // parent.
        Dock dock{window, QRect(at->dst_x, at->dst_y, geometry->width, geometry->height), {}, std::nullopt};
        if (!owner.empty()) dock.pid = owner.front();
        // Fewer than 12 values means no usable partial strut. The plain strut's widths are padded
        // with zeros to four, so having neither reserves nothing, and its start and end values
        // span each full edge. Example on 1920 by 1080 with a plain top of 30: the top entries
        // become 0 and 1919, giving the rectangle (0, 0, 1920, 30).
        if (reserved.size() < 12) {
            reserved = std::move(plain);
            reserved.resize(4);
            // A plain strut reserves its whole edge.
            const auto lastY = std::uint32_t(rootHeight - 1);
            const auto lastX = std::uint32_t(rootWidth - 1);
            reserved.insert(reserved.end(), {0u, lastY, 0u, lastY, 0u, lastX, 0u, lastX});
        }
        // Inclusive length: start 100 and end 199 give 100; an end before its start gives 0.
        const auto span = [](std::uint32_t start, std::uint32_t end) {
            return end >= start ? int(end - start + 1) : 0;
        };
        // Indices follow the partial strut: 0 to 3 are the edge widths, then come start and end
        // pairs for left, right, top and bottom.
        const int left = int(reserved[0]);
        const int right = int(reserved[1]);
        const int top = int(reserved[2]);
        const int bottom = int(reserved[3]);
        if (left > 0) dock.reserved.emplace_back(0, int(reserved[4]), left, span(reserved[4], reserved[5]));
        // A right of 40 on a 1920-wide root starts at x 1880.
        if (right > 0)
            dock.reserved.emplace_back(rootWidth - right, int(reserved[6]), right,
                                       span(reserved[6], reserved[7]));
        if (top > 0) dock.reserved.emplace_back(int(reserved[8]), 0, span(reserved[8], reserved[9]), top);
        if (bottom > 0)
            dock.reserved.emplace_back(int(reserved[10]), rootHeight - bottom,
                                       span(reserved[10], reserved[11]), bottom);
        known.dock = std::move(dock);
    }
}

// An active timer is not restarted, so the pending settle() is neither delayed nor doubled.
void X11DockWatch::later() {
    if (!settle_.isActive()) settle_.start();
}

// Returning true removes the event from Qt's stream. The filter never talks to the server: it only
// records what settle() must do and starts the timer.
bool X11DockWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (message == nullptr || type != QByteArrayLiteral("xcb_generic_event_t")) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto isDock = [this](xcb_window_t window) { return known_.contains(window); };
    // A dock's event: its listeners hear of it once the events in hand are taken; `reread` also
    // reads the dock again first.
    const auto touch = [this] {
        touched_ = true;
        later();
        return true;
    };
    const auto reread = [&](xcb_window_t window) {
        stale_.insert(window);
        return touch();
    };
    // A copy of a root child's structure event, there because the watch asked for the root's
    // children: Qt never asked for it.
    const auto childOfRoot = [this](xcb_window_t heard, xcb_window_t window) {
        return rootChildrenWatched_ && heard == root_ && window != root_;
    };
    // Masking 0x7f drops the bit that marks an event sent by another client, so sent and real
    // events are handled alike.
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Root property events are always passed on to Qt.
            if (e->window == root_) {
                if (e->atom == atoms_[clientList] || e->atom == atoms_[clientListStacking]) {
                    // The list in use changed, or a window manager came or went.
                    if (!listAtom_ || *listAtom_ == e->atom || e->atom == atoms_[clientList]) {
                        listStale_ = true;
                        later();
                    }
                } else if (e->atom == atoms_[workArea]) {
                    touched_ = true;
                    later();
                }
                return false;
            }
            // Only type and strut changes force a reread; any other property just touches
            // listeners, and the event is consumed either way.
            if (!isDock(e->window)) return false;
            if (e->atom == atoms_[strut] || e->atom == atoms_[strutPartial] || e->atom == atoms_[windowType])
                stale_.insert(e->window);
            return touch();
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // childOfRoot is computed first so the copy is still swallowed when the window is no
            // dock.
            const bool copy = childOfRoot(e->event, e->window);
            if (isDock(e->window)) return reread(e->window);
            return copy;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            const bool copy = childOfRoot(e->event, e->window);
            if (isDock(e->window)) return reread(e->window);
            // A mapped root child not yet sorted waits for settle(), which considers it only while
            // no client list exists.
            if (copy && !others_.contains(e->window)) {
                mapped_.push_back(e->window);
                later();
            }
            return copy;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            const bool copy = childOfRoot(e->event, e->window);
            // Unmapping hides the dock without a reread; its next map event reads it again.
            if (const auto found = known_.find(e->window); found != known_.end()) {
                found->second.mapped = false;
                return touch();
            }
            return copy;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            const bool copy = childOfRoot(e->event, e->window);
            // A destroyed window is forgotten everywhere and dropped from stale_, so settle()
            // never asks about it.
            others_.erase(e->window);
            if (known_.erase(e->window) > 0) {
                stale_.erase(e->window);
                return touch();
            }
            return copy;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            const bool copy = childOfRoot(e->event, e->window);
            // A reparented dock may have moved relative to the root, so it is read again.
            if (isDock(e->window)) {
                stale_.insert(e->window);
                later();
                return true;
            }
            // A window framed by a window manager without a client list: its frame is looked at when
            // mapped; one put back on the root is looked at again.
            if (copy && e->parent == root_) others_.erase(e->window);
            return copy;
        }
        case XCB_EXPOSE: {
            const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
            if (!isDock(e->window)) return false;
            return touch();
        }
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            // Looked at once mapped: a window's type is set between its making and its mapping.
            return childOfRoot(e->parent, e->window);
        }
        // Gravity and circulate events are swallowed for root-child copies and docks, without a
        // reread.
        case XCB_GRAVITY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_gravity_notify_event_t*>(event);
            return childOfRoot(e->event, e->window) || isDock(e->window);
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
            return childOfRoot(e->event, e->window) || isDock(e->window);
        }
        default:
            return false;
    }
}

// known_ is ordered by window id, so the result keeps a stable order and compares equal across
// passes when nothing changed.
std::vector<X11DockWatch::Dock> X11DockWatch::mappedDocks() const {
    std::vector<Dock> docks;
    for (const auto& [window, known] : known_)
        if (known.mapped) docks.push_back(known.dock);
    return docks;
}

// Runs in a fixed order. The list comes first, since it decides whether queued maps still matter;
// then new windows, then rereads of stale docks, and only then the comparison and the listeners.
void X11DockWatch::settle() {
    if (listStale_) {
        listStale_ = false;
        const bool hadList = listAtom_.has_value();
        readList();
        // The window manager ended: the root's children are looked at and watched.
        if (hadList && !listAtom_) scanTree();
    }
    if (!mapped_.empty()) {
        std::vector<std::uint32_t> windows = std::exchange(mapped_, {});
        // With a list in place, queued maps are dropped, because list changes announce new clients
        // instead.
        if (!listAtom_) consider(windows, true);
    }
    if (!stale_.empty()) {
        std::vector<std::uint32_t> windows(stale_.begin(), stale_.end());
        stale_.clear();
        // Windows forgotten since they were marked, such as by a list change above, are not read.
        std::erase_if(windows, [this](std::uint32_t window) { return !known_.contains(window); });
        read(windows);
    }
    std::vector<Dock> shown = mappedDocks();
    // Compares whole Docks, so a changed area, reserved edge or pid counts, as does a dock shown
    // or hidden.
    const bool changed = shown != shown_;
    shown_ = std::move(shown);
    // Every change also counts as touched.
    const bool touched = std::exchange(touched_, false) || changed;
    std::erase_if(listeners_, [](const Listener& listener) { return listener.context.isNull(); });
    // A copy: a listener may add another.
    const std::vector<Listener> listeners = listeners_;
    for (const Listener& listener : listeners) {
        // A context destroyed by an earlier callback in this loop is skipped.
        if (listener.context.isNull()) continue;
        if (changed && listener.docksChanged) listener.docksChanged();
        if (touched && listener.touched) listener.touched();
    }
}

}  // namespace varnel
