/*
 * Writes and reads X11 window properties and attributes of Qt widgets directly over Qt's own xcb
 * connection, returning early when there is none. Atoms are interned once per connection and name
 * through one shared cache. Functions that set properties create the native window if needed,
 * while those that move, locate or paint a window use only an existing one. Each change sent is
 * flushed at once.
 */
#include "UI/Qt/X11WindowProperties.h"

#include <sys/socket.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QSysInfo>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel::X11WindowProperties {

namespace {

// Null without an application or off X11.
xcb_connection_t* connection() {
    auto* application = qGuiApp;
    if (application == nullptr) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Each name is interned once per connection: an atom stays the same as long as the server runs.
xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    // A failed intern returns XCB_ATOM_NONE without being cached, so the next call tries again.
    static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t, std::less<>> interned;
    const auto key = std::pair(c, std::string(name));
    if (const auto found = interned.find(key); found != interned.end()) return found->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    interned.emplace(key, result);
    return result;
}

// The native window, created when it does not exist yet; none without an X11 connection.
std::optional<xcb_window_t> nativeWindow(QWidget& window, xcb_connection_t*& c) {
    // c is set even when null, so callers can use it right after an id is found.
    c = connection();
    if (c == nullptr) return std::nullopt;
    return static_cast<xcb_window_t>(window.winId());
}

// Replaces the whole property with the given atoms; an empty list leaves it present but empty.
void replaceAtoms(xcb_connection_t* c, xcb_window_t window, std::string_view property,
                  const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, property), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c);
}

}  // namespace

void setType(QWidget& window, WindowType type) {
    xcb_connection_t* c = nullptr;
    const std::optional<xcb_window_t> id = nativeWindow(window, c);
    if (!id) return;
    // Any type other than dock or popupMenu is written as a utility window.
    std::string_view name = "_NET_WM_WINDOW_TYPE_UTILITY";
    if (type == WindowType::dock) name = "_NET_WM_WINDOW_TYPE_DOCK";
    if (type == WindowType::popupMenu) name = "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    // Any types set before are dropped.
    replaceAtoms(c, *id, "_NET_WM_WINDOW_TYPE", {atom(c, name)});
}

void skipTaskbarAndPager(QWidget& window) {
    xcb_connection_t* c = nullptr;
    const std::optional<xcb_window_t> id = nativeWindow(window, c);
    if (!id) return;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    // Reads up to 1024 values of the current state so that states set by others are kept.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, *id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply != nullptr) {
        // A state of another type or format is treated as empty and overwritten.
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    // Each state is added only if missing, so repeated calls leave the list unchanged.
    for (const std::string_view name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t added = atom(c, name);
        if (std::find(atoms.begin(), atoms.end(), added) == atoms.end()) atoms.push_back(added);
    }
    replaceAtoms(c, *id, "_NET_WM_STATE", atoms);
}

void showOnEveryDesktop(QWidget& window) {
    xcb_connection_t* c = nullptr;
    const std::optional<xcb_window_t> id = nativeWindow(window, c);
    if (!id) return;
    // All bits set is the EWMH value for every desktop.
    const std::uint32_t every = 0xFFFFFFFFu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &every);
    xcb_flush(c);
}

void reserveTop(QWidget& window, int height, int left, int right) {
    xcb_connection_t* c = nullptr;
    const std::optional<xcb_window_t> id = nativeWindow(window, c);
    if (!id) return;
    // left, right, top, bottom, then the partial strut's start and end per edge.
    std::array<std::uint32_t, 12> strut{};
    // Only the top edge is reserved: the top width, then the first and last x it spans, with every
    // other entry zero. Example: height 30, left 0, right 1919 reserve the top 30 rows across 1920
    // pixels.
    strut[2] = static_cast<std::uint32_t>(height);
    strut[8] = static_cast<std::uint32_t>(left);
    strut[9] = static_cast<std::uint32_t>(right);
    // The plain strut is the array's first four entries.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                        32, 12, strut.data());
    xcb_flush(c);
}

void setText(QWidget& window, std::string_view name, const std::string& text) {
    // The last text written is kept as a dynamic Qt property named after the X property, so the
    // same text again sends nothing.
    const QByteArray key = QByteArray("_varnel_x11_text_") + QByteArray(name.data(), qsizetype(name.size()));
    const QByteArray value = QByteArray::fromStdString(text);
    if (window.property(key.constData()) == QVariant(value)) return;
    xcb_connection_t* c = nullptr;
    const std::optional<xcb_window_t> id = nativeWindow(window, c);
    if (!id) return;
    // Recorded only once a native window exists, so a call made off X11 does not suppress a later
    // one.
    window.setProperty(key.constData(), value);
    // Sends text's bytes as 8-bit UTF8_STRING, with no terminating zero.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, atom(c, name), atom(c, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
    xcb_flush(c);
}

std::optional<QPoint> rootPosition(QWidget& window) {
    xcb_connection_t* c = connection();
    // internalWinId never creates a native window; a widget without one gives none.
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    if (c == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
    // The first screen's root, from the connection's setup (no round trip), as for the compositing
    // manager's selection below.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 0) return std::nullopt;
    const xcb_window_t root = screens.data->root;
    xcb_translate_coordinates_reply_t* translated =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (translated == nullptr) return std::nullopt;
    const QPoint at(translated->dst_x, translated->dst_y);
    std::free(translated);
    return at;
}

void moveTo(QWidget& window, QPoint at) {
    xcb_connection_t* c = connection();
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    if (c == nullptr || id == XCB_WINDOW_NONE) return;
    // Only position changes; the size is left as is.
    const std::array<std::uint32_t, 2> values{static_cast<std::uint32_t>(at.x()),
                                              static_cast<std::uint32_t>(at.y())};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
    xcb_flush(c);
}

bool isConfigureNotify(const QByteArray& type, const void* message) {
    if (message == nullptr || type != QByteArrayLiteral("xcb_generic_event_t")) return false;
    return (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY;
}

bool isCompositing() {
    xcb_connection_t* c = connection();
    // Off X11 the answer is true.
    if (c == nullptr) return true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "_NET_WM_CM_S0")), nullptr);
    if (reply == nullptr) return false;
    const bool owned = reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

bool setBackgroundPicture(QWidget& window, const QImage& picture) {
    xcb_connection_t* c = connection();
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    // Returns false, with the window untouched, when the widget has no native window or there is
    // no picture.
    if (c == nullptr || id == XCB_WINDOW_NONE || picture.isNull()) return false;
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (geometry == nullptr) return false;
    const std::uint8_t depth = geometry->depth;
    std::free(geometry);
    // 32 bits a pixel, blue green red alpha in memory: a premultiplied ARGB image on a little-endian
    // host, as the 24- and 32-bit visuals of X servers take it.
    if ((depth != 24 && depth != 32) || picture.format() != QImage::Format_ARGB32_Premultiplied ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return false;
    // The pixmap has the picture's size and the window's depth.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, id, static_cast<std::uint16_t>(picture.width()),
                      static_cast<std::uint16_t>(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands each within the largest request the server takes.
    const std::uint32_t largest = std::max<std::uint32_t>(xcb_get_maximum_request_length(c), 65535) * 4;
    const auto stride = static_cast<std::uint32_t>(picture.bytesPerLine());
    // At least one row per band, even when one row exceeds the limit.
    const int rows = std::max(1, static_cast<int>((largest - 64) / stride));
    for (int top = 0; top < picture.height(); top += rows) {
        // The last band takes the rows that remain.
        const int band = std::min(rows, picture.height() - top);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(picture.width()),
                      static_cast<std::uint16_t>(band), 0, static_cast<std::int16_t>(top), 0, depth,
                      stride * static_cast<std::uint32_t>(band), picture.constScanLine(top));
    }
    xcb_free_gc(c, gc);
    const std::uint32_t background = pixmap;
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &background);
    // The window keeps its own reference to the picture.
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    return true;
}

void clearBackgroundPicture(QWidget& window) {
    xcb_connection_t* c = connection();
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    if (c == nullptr || id == XCB_WINDOW_NONE) return;
    const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
    // With a None background, the server leaves the window's contents as they are on exposure.
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(c);
}

}  // namespace varnel::X11WindowProperties

namespace varnel::X11Connection {

// Raises the socket's send buffer to at least bytes when it is smaller, and returns the size the
// kernel then reports. Returns none when the connection is missing or in error, or a query fails.
std::optional<int> holdUnreadRequests(int bytes) {
    xcb_connection_t* connection = X11WindowProperties::connection();
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) return std::nullopt;
    const int socket = xcb_get_file_descriptor(connection);
    int held = 0;
    socklen_t length = sizeof held;
    if (::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &held, &length) != 0) return std::nullopt;
    // Never made smaller; the kernel caps what it grants (and counts its own bookkeeping in it).
    if (held < bytes && ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0) {
        length = sizeof held;
        if (::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &held, &length) != 0) return std::nullopt;
    }
    // When bytes is not larger, the current size is returned unchanged.
    return held;
}

}  // namespace varnel::X11Connection
