#pragma once

// The D-Bus side of one exported status item: its StatusNotifierItem object and its menu. Private
// to the status notifier items.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMetaType>
#include <QRgb>
#include <QString>
#include <QVariant>
#include <optional>
#include <string>
#include <vector>

#include "UI/Qt/QtStatusNotifierItems.h"

namespace varnel {

/// One entry of a menu's group properties: its id and its properties.
struct TrayMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TrayPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const TrayMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayMenuItemProperties& item);

}  // namespace varnel

Q_DECLARE_METATYPE(varnel::TrayPixmap)
Q_DECLARE_METATYPE(varnel::TrayMenuItemProperties)

namespace varnel::StatusNotifierBus {

inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
inline const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
inline const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
inline const QString menuPath = QStringLiteral("/StatusNotifierItem/Menu");

/// Registers the bus types of pictures and menus with Qt's D-Bus; once per process.
void registerTypes();

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace varnel::StatusNotifierBus

namespace varnel {

/// One exported item: its connection, bus name and the state the host last saw.
class QtStatusNotifierItems::Item final : public QDBusVirtualObject {
    friend class QtStatusNotifierItems;

public:
    Item(QtStatusNotifierItems& owner, StatusItemID itemID, QDBusConnection connection, QString serviceName);
    ~Item() override;
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    /// Sends a signal of the item's interface.
    void emitSignal(const QString& name, const QList<QVariant>& arguments = {});
    QtStatusNotifierItems& owner_;
    StatusItemID id;
    QDBusConnection connection_;
    QString service;
    // What the host saw last.
    std::vector<StatusBarModel::Layer> layers;
    StatusItemHighlight highlight;
    double width = 0;
    std::optional<double> buttonHeight;
    QList<TrayPixmap> pictures;
    std::string figure;
    std::string mark;
    bool squared = false;
    QRgb ink = 0;
    std::optional<int> box;
    QString title;
    QString label;
    // The labels of the modules of an item that shows several, each one's menu entry.
    std::vector<std::string> modules;
    // The screen point of the host's last click on the item: a click it named, or the pointer as
    // the host opened the item's menu (a right click on the item).
    std::optional<Point> clickedAt;

private:
    static bool reply(const QDBusConnection& connection, const QDBusMessage& message,
                      const QList<QVariant>& arguments);
    static bool fail(const QDBusConnection& connection, const QDBusMessage& message, const QString& name);
    void click(StatusClickButton button, Point point);
    QVariantMap itemProperties() const;
    static QVariantMap menuProperties();
    // The menu's entries by id; the root is 0.
    QVariantMap entryProperties(int entryID) const;
    bool hasEntry(int entryID) const;
    // Where the entry of an id stands in the menu; none for no entry.
    std::optional<std::size_t> positionOf(int entryID) const;
    int idAt(std::size_t position) const;
    static constexpr int moduleIDs = 1000;
    QDBusArgument layout(int entryID) const;
    // Asks for the item's menu again; true when it differs from the one the host has. A changed
    // menu of a registered item is announced (`LayoutUpdated`) when `announce` is set: hosts that
    // keep a menu fetch it again only then.
    bool refreshMenu(bool announce = true);
    bool handleMenu(const QDBusMessage& message, const QDBusConnection& connection,
                    const QList<QVariant>& arguments);
    void run(int entryID, const QString& event);
    // The host is about to show the item's menu: the pointer's place is the item's.
    void menuOpening();

public:
    // True once the watcher was asked to register the item.
    bool registered = false;

private:
    MenuModel menu_;
    // The modules' entries and their separator at the top of `menu_`.
    std::size_t moduleEntries_ = 0;
    bool hasMenu_ = false;
    uint revision_ = 1;
};

}  // namespace varnel
