#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "UI/MenuBar/TrayPicture.h"
#include "UI/Qt/QtStatusNotifierItem.h"
#include "UI/Qt/X11DockWatch.h"

// What the items find out about the host that shows them: whether it fits pictures into squares and
// how large, whether it wants its registrations paced, and the colour of the panel under them.

namespace varnel {

using namespace StatusNotifierBus;

void QtStatusNotifierItems::hostSettingsChanged() {
    if (!hosted_) return;
    readHostSettings();
    // The panel's own settings (its colour among them) may have changed.
    panelMayHaveChanged();
}

void QtStatusNotifierItems::readHostSettings() {
    if (!hosted_) return;
    const bool before = squeezes_;
    const std::optional<int> boxBefore = box_;
    const std::optional<TrayPicture::TrayRemedy> remedyBefore = remedy_;
    probeHost();
    // The setting that brings the items back follows the panel's settings even where the box stays
    // (a 12 px box on a row grown to 26 px is the icon size's doing, no longer the row's).
    if ((squeezes_ != before || box_ != boxBefore || remedy_ != remedyBefore) && onPanelChange)
        onPanelChange();
}

void QtStatusNotifierItems::panelMayHaveChanged() {
    if (!hosted_ || backgroundGiven_) return;
    panelLooks_ = 2;
    if (!panelSoon_.isActive()) panelSoon_.start(std::chrono::milliseconds(150));
}

namespace {

// A value of Xfce's settings as plain Qt values: variants unwrapped, arrays as lists.
QVariant plainValue(const QVariant& value) {
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() != QDBusArgument::ArrayType) return {};
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant element;
            argument >> element;
            list << plainValue(element.variant());
        }
        argument.endArray();
        return list;
    }
    return value;
}

// The parent of process `pid`; none when it can't be read.
std::optional<unsigned> parentOf(unsigned pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    // "pid (comm) state ppid …": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    bool ok = false;
    const unsigned parent = after.size() > 1 ? after[1].toUInt(&ok) : 0;
    return ok ? std::optional(parent) : std::nullopt;
}

}  // namespace

void QtStatusNotifierItems::probeHost() {
    if (squeezesGiven_ && pacesGiven_) return;
    // Xfce's status tray fits every picture into a square of its icon size, whether its items are
    // square (its default) or not: square items only size the buttons around the boxes. Other hosts
    // tried show the pictures at full width.
    bool squeezes = false;
    std::optional<int> box;
    std::optional<TrayPicture::TrayRemedy> remedy;
    const QDBusReply<uint> pid = bus_.interface()->servicePid(watcherService);
    hostPid_ = pid.isValid() ? std::optional<unsigned>(pid.value()) : std::nullopt;
    hostParent_ = hostPid_ ? parentOf(*hostPid_) : std::nullopt;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.isValid() ? pid.value() : 0));
    // Xfce 4.18 runs its tray in a process of its own, "panel-<n>-systray"; in-process it is the panel's.
    const QByteArray owner =
        pid.isValid() && comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    const bool xfce = owner == "xfce4-panel" || (owner.startsWith("panel-") && owner.endsWith("-systray"));
    if (!pacesGiven_) paces_ = xfce;
    if (squeezesGiven_) return;
    if (xfce) {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
            QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetAllProperties"));
        ask.setArguments({QStringLiteral("xfce4-panel"), QStringLiteral("/")});
        const QDBusMessage answer = bus_.call(ask, QDBus::Block, 1000);
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            squeezes = true;  // unread settings: the panel's own default
        } else {
            QVariantMap properties;
            const QVariantMap raw = qdbus_cast<QVariantMap>(answer.arguments().front());
            for (auto at = raw.begin(); at != raw.end(); ++at)
                properties[at.key()] = plainValue(*at);
            for (auto at = properties.begin(); at != properties.end(); ++at) {
                static const QString prefix = QStringLiteral("/plugins/plugin-");
                if (!at.key().startsWith(prefix) || at->toString() != QLatin1String("systray")) continue;
                squeezes = true;
                // The box follows the tray's own icon size and the settings of the panel that holds it.
                const int plugin = at.key().mid(prefix.size()).toInt();
                for (auto panel = properties.begin(); panel != properties.end(); ++panel) {
                    if (!panel.key().endsWith(QStringLiteral("/plugin-ids")) ||
                        !panel->toList().contains(QVariant(plugin)))
                        continue;
                    const QString base = panel.key().chopped(QStringLiteral("/plugin-ids").size());
                    const QVariant trayIconSize = properties.value(at.key() + QStringLiteral("/icon-size"));
                    const std::optional<int> traySize =
                        trayIconSize.isValid() ? std::optional(trayIconSize.toInt()) : std::nullopt;
                    const int panelIconSize = properties.value(base + QStringLiteral("/icon-size")).toInt();
                    const int rowSize = properties.value(base + QStringLiteral("/size")).toInt();
                    const std::optional<int> side = TrayPicture::trayBox(traySize, panelIconSize, rowSize);
                    if (side && (!box || *side < *box)) {
                        box = *side;
                        remedy =
                            TrayPicture::trayRemedy(traySize, panelIconSize, rowSize, smallestLegibleBox);
                    }
                }
            }
        }
    }
    squeezes_ = squeezes;
    box_ = squeezes ? box : std::nullopt;
    remedy_ = squeezes ? remedy : std::nullopt;
}

void QtStatusNotifierItems::setSqueezes(bool squeezes) {
    squeezesGiven_ = true;
    squeezes_ = squeezes;
}

void QtStatusNotifierItems::setPacesRegistrations(bool paces) {
    pacesGiven_ = true;
    paces_ = paces;
}

void QtStatusNotifierItems::setPanelBackground(std::optional<QRgb> background) {
    backgroundGiven_ = true;
    panelBackground_ = background;
}

namespace {

// The pixels of the panel that shows the items, as the screen shows them. The panel is the dock
// of the host's process (or of its parent: a tray may run in a process of its own), else the
// largest dock; without docks it is the screen's reserved edge, the part windows are kept out of.
QImage panelPixels(QScreen& screen, std::optional<unsigned> hostPid, std::optional<unsigned> hostParent) {
    const QRect whole = screen.geometry();
    const double ratio = screen.devicePixelRatio();
    std::optional<QRect> panel;
    bool ownersPanel = false;
    const X11DockWatch* watch = X11DockWatch::instance();
    for (const X11DockWatch::Dock& dock :
         watch != nullptr ? watch->docks() : std::vector<X11DockWatch::Dock>{}) {
        const QRect area = QRectF(dock.area.x() / ratio, dock.area.y() / ratio, dock.area.width() / ratio,
                                  dock.area.height() / ratio)
                               .toRect();
        const QRect shown = area & whole;
        if (shown.isEmpty()) continue;
        const bool owners = dock.pid && (dock.pid == hostPid || dock.pid == hostParent);
        const auto size = [](const QRect& r) { return qint64(r.width()) * r.height(); };
        if ((owners && !ownersPanel) || (owners == ownersPanel && (!panel || size(shown) > size(*panel)))) {
            panel = shown;
            ownersPanel = owners;
        }
    }
    QRect band = panel.value_or(QRect());
    if (!panel) {
        const QRect free = screen.availableGeometry();
        if (free.top() > whole.top())
            band = QRect(whole.left(), whole.top(), whole.width(), free.top() - whole.top());
        else if (free.bottom() < whole.bottom())
            band = QRect(whole.left(), free.bottom() + 1, whole.width(), whole.bottom() - free.bottom());
        else if (free.left() > whole.left())
            band = QRect(whole.left(), whole.top(), free.left() - whole.left(), whole.height());
        else if (free.right() < whole.right())
            band = QRect(free.right() + 1, whole.top(), whole.right() - free.right(), whole.height());
    }
    if (band.isEmpty()) return {};
    return screen.grabWindow(0, band.x(), band.y(), band.width(), band.height()).toImage();
}

}  // namespace

void QtStatusNotifierItems::readPanel() {
    if (backgroundGiven_) return;
    const auto now = std::chrono::steady_clock::now();
    if (panelRead_ && now - *panelRead_ < std::chrono::seconds(1)) return;
    panelRead_ = now;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QImage image = panelPixels(*screen, hostPid_, hostParent_);
    if (image.isNull()) return;
    // The most common colour: the panel's own, whatever stands on it.
    QHash<QRgb, int> counts;
    std::optional<QRgb> common;
    int most = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            const int count = ++counts[pixel];
            if (count > most) {
                most = count;
                common = pixel;
            }
        }
    if (common == panelBackground_) return;
    panelBackground_ = common;
    // Told after this pass: the change may draw the items anew.
    QTimer::singleShot(0, this, [this] {
        if (onPanelChange) onPanelChange();
    });
}

}  // namespace varnel
