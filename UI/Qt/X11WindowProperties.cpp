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
#include <optional>
#include <vector>

namespace varnel::X11WindowProperties {

namespace {

xcb_connection_t* connection() {
    auto* application = qGuiApp;
    if (application == nullptr) return nullptr;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// The native window, created when it does not exist yet; none without an X11 connection.
std::optional<xcb_window_t> nativeWindow(QWidget& window, xcb_connection_t*& c) {
    c = connection();
    if (c == nullptr) return std::nullopt;
    return static_cast<xcb_window_t>(window.winId());
}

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
    std::string_view name = "_NET_WM_WINDOW_TYPE_UTILITY";
    if (type == WindowType::dock) name = "_NET_WM_WINDOW_TYPE_DOCK";
    if (type == WindowType::popupMenu) name = "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    replaceAtoms(c, *id, "_NET_WM_WINDOW_TYPE", {atom(c, name)});
}

void skipTaskbarAndPager(QWidget& window) {
    xcb_connection_t* c = nullptr;
    const std::optional<xcb_window_t> id = nativeWindow(window, c);
    if (!id) return;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, *id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply != nullptr) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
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
    strut[2] = static_cast<std::uint32_t>(height);
    strut[8] = static_cast<std::uint32_t>(left);
    strut[9] = static_cast<std::uint32_t>(right);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, atom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, atom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                        32, 12, strut.data());
    xcb_flush(c);
}

namespace {

// The 32-bit values of a window's property of `type`; empty when it has none.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr);
    if (reply == nullptr) return values;
    if (reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t window) {
    std::vector<xcb_window_t> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree == nullptr) return found;
    const xcb_window_t* list = xcb_query_tree_children(tree);
    found.assign(list, list + xcb_query_tree_children_length(tree));
    std::free(tree);
    return found;
}

bool viewable(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (attributes == nullptr) return false;
    const bool shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return shown;
}

// The window's area in the root's pixels; none when it is gone.
std::optional<QRect> rootArea(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (geometry == nullptr) return std::nullopt;
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    if (at == nullptr) return std::nullopt;
    const QRect area(at->dst_x, at->dst_y, width, height);
    std::free(at);
    return area;
}

}  // namespace

std::vector<Dock> docks(const QWidget* own) {
    std::vector<Dock> found;
    xcb_connection_t* c = connection();
    if (c == nullptr) return found;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 0) return found;
    const xcb_window_t root = screens.data->root;
    const int rootWidth = screens.data->width_in_pixels;
    const int rootHeight = screens.data->height_in_pixels;
    const xcb_window_t self =
        own != nullptr ? static_cast<xcb_window_t>(own->internalWinId()) : xcb_window_t{XCB_WINDOW_NONE};
    const xcb_atom_t typeProperty = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dockType = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t partial = atom(c, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strut = atom(c, "_NET_WM_STRUT");
    const xcb_atom_t pid = atom(c, "_NET_WM_PID");
    const auto isDock = [&](xcb_window_t window) {
        const std::vector<std::uint32_t> types = cardinals(c, window, typeProperty, XCB_ATOM_ATOM);
        return std::find(types.begin(), types.end(), dockType) != types.end();
    };
    for (const xcb_window_t child : children(c, root)) {
        if (child == self || !viewable(c, child)) continue;
        // A window manager that frames docks holds the dock one level down.
        xcb_window_t window = XCB_WINDOW_NONE;
        if (isDock(child)) {
            window = child;
        } else {
            for (const xcb_window_t inner : children(c, child))
                if (inner != self && isDock(inner)) window = inner;
        }
        if (window == XCB_WINDOW_NONE) continue;
        const std::optional<QRect> area = rootArea(c, window, root);
        if (!area) continue;
        Dock dock{window, *area, {}, std::nullopt};
        if (const std::vector<std::uint32_t> owner = cardinals(c, window, pid, XCB_ATOM_CARDINAL);
            !owner.empty())
            dock.pid = owner.front();
        std::vector<std::uint32_t> reserved = cardinals(c, window, partial, XCB_ATOM_CARDINAL);
        if (reserved.size() < 12) {
            reserved = cardinals(c, window, strut, XCB_ATOM_CARDINAL);
            reserved.resize(4);
            // A plain strut reserves its whole edge.
            const auto lastY = std::uint32_t(rootHeight - 1);
            const auto lastX = std::uint32_t(rootWidth - 1);
            reserved.insert(reserved.end(), {0u, lastY, 0u, lastY, 0u, lastX, 0u, lastX});
        }
        const auto span = [](std::uint32_t start, std::uint32_t end) {
            return end >= start ? int(end - start + 1) : 0;
        };
        const int left = int(reserved[0]);
        const int right = int(reserved[1]);
        const int top = int(reserved[2]);
        const int bottom = int(reserved[3]);
        if (left > 0) dock.reserved.emplace_back(0, int(reserved[4]), left, span(reserved[4], reserved[5]));
        if (right > 0)
            dock.reserved.emplace_back(rootWidth - right, int(reserved[6]), right,
                                       span(reserved[6], reserved[7]));
        if (top > 0) dock.reserved.emplace_back(int(reserved[8]), 0, span(reserved[8], reserved[9]), top);
        if (bottom > 0)
            dock.reserved.emplace_back(int(reserved[10]), rootHeight - bottom,
                                       span(reserved[10], reserved[11]), bottom);
        found.push_back(std::move(dock));
    }
    return found;
}

std::vector<QRect> otherDocks(QWidget& own) {
    std::vector<QRect> areas;
    for (const Dock& dock : docks(&own)) {
        areas.push_back(dock.area);
        areas.insert(areas.end(), dock.reserved.begin(), dock.reserved.end());
    }
    return areas;
}

void setText(QWidget& window, std::string_view name, const std::string& text) {
    const QByteArray key = QByteArray("_varnel_x11_text_") + QByteArray(name.data(), qsizetype(name.size()));
    const QByteArray value = QByteArray::fromStdString(text);
    if (window.property(key.constData()) == QVariant(value)) return;
    xcb_connection_t* c = nullptr;
    const std::optional<xcb_window_t> id = nativeWindow(window, c);
    if (!id) return;
    window.setProperty(key.constData(), value);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, *id, atom(c, name), atom(c, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
    xcb_flush(c);
}

std::optional<QPoint> rootPosition(QWidget& window) {
    xcb_connection_t* c = connection();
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
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, id, static_cast<std::uint16_t>(picture.width()),
                      static_cast<std::uint16_t>(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands each within the largest request the server takes.
    const std::uint32_t largest = std::max<std::uint32_t>(xcb_get_maximum_request_length(c), 65535) * 4;
    const auto stride = static_cast<std::uint32_t>(picture.bytesPerLine());
    const int rows = std::max(1, static_cast<int>((largest - 64) / stride));
    for (int top = 0; top < picture.height(); top += rows) {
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
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(c);
}

}  // namespace varnel::X11WindowProperties

namespace varnel::X11Connection {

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
    return held;
}

}  // namespace varnel::X11Connection
