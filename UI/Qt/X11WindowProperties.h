#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QByteArray;
class QImage;
class QWidget;

namespace varnel {

/// The properties a Linux desktop reads from a top-level window on X11 (EWMH), written through the
/// application's own connection. On another platform (offscreen, Wayland) every call does nothing.
/// Main thread only.
namespace X11WindowProperties {

/// `_NET_WM_WINDOW_TYPE` values the application's windows take.
enum class WindowType {
    dock,     ///< the strip of status items
    utility,  ///< a side panel
    popupMenu,
};

/// Sets the window's type; call before the window is first shown (it creates the native window),
/// since a window manager reads the type when the window is mapped. Qt keeps a type set this way.
void setType(QWidget& window, WindowType type);

/// Adds `_NET_WM_STATE_SKIP_TASKBAR` and `_NET_WM_STATE_SKIP_PAGER` to the window's initial state;
/// call before the window is first shown (Qt keeps states it does not manage when it maps it).
void skipTaskbarAndPager(QWidget& window);

/// Puts the window on every desktop (`_NET_WM_DESKTOP` 0xFFFFFFFF); call before the window is
/// shown, since a window manager reads it when the window is mapped.
void showOnEveryDesktop(QWidget& window);

/// Reserves `height` pixels at the top of the screen across [`left`, `right`] for a dock
/// (`_NET_WM_STRUT` and `_NET_WM_STRUT_PARTIAL`), so maximised windows stay below it.
void reserveTop(QWidget& window, int height, int left, int right);

/// Sets a UTF-8 text property named `name` (created when missing); unchanged text writes nothing.
void setText(QWidget& window, std::string_view name, const std::string& text);

/// Where the window's top left corner stands on the screen as the X server has it now (a window
/// manager may have moved it without Qt taking the move in); none off X11 or before it exists.
std::optional<QPoint> rootPosition(QWidget& window);

/// Asks for the window's top left corner at `at` on the screen, past Qt's own idea of where the
/// window stands (which a move Qt did not take in leaves stale).
void moveTo(QWidget& window, QPoint at);

/// Whether a native event Qt passes to `QWidget::nativeEvent` tells of a new geometry of the window.
bool isConfigureNotify(const QByteArray& type, const void* message);

/// True while a compositing manager runs on the display (or off X11, where windows are always
/// composited): only then does a translucent window show what lies under it; otherwise its
/// transparent pixels come out black.
bool isCompositing();

/// Gives the window `picture` (its size, in device pixels, premultiplied ARGB) as its background,
/// which the server draws into the window itself the moment the window is mapped, before the
/// application hears of the mapping and paints: a window shown with its own first frame as its
/// background is never on the screen empty. Answers whether the background was set; false off X11,
/// before the window exists, or where the picture does not fit the window's depth.
bool setBackgroundPicture(QWidget& window, const QImage& picture);

/// Takes the window's background picture away (none: exposed parts keep what they show until the
/// application paints them, as Qt's windows have it) and frees it.
void clearBackgroundPicture(QWidget& window);

}  // namespace X11WindowProperties

/// The application's own connection to the X server, as Qt opened it. Main thread only.
namespace X11Connection {

/// Lets the connection's socket hold at least `bytes` of requests not yet read by the server
/// (as far as the system allows an unprivileged process), so that sending a pass's repaint does not
/// make the main thread sleep until the server has read the first part of it. Gives the size the
/// socket holds now; none off X11 (offscreen, Wayland) or when the socket refused.
std::optional<int> holdUnreadRequests(int bytes);

}  // namespace X11Connection

}  // namespace varnel
