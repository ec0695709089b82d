#include "UI/Qt/QtStatusNotifierItems.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <variant>

namespace varnel {

/// One entry of a menu's group properties: its id and its properties.
struct TrayMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const TrayPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TrayPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const TrayMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TrayMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

}  // namespace varnel

Q_DECLARE_METATYPE(varnel::TrayPixmap)
Q_DECLARE_METATYPE(varnel::TrayMenuItemProperties)

namespace varnel {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/StatusNotifierItem/Menu");

// Bus names differ between every set of items of the process.
std::atomic<int> itemCount{0};

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<TrayPixmap>();
        qDBusRegisterMetaType<QList<TrayPixmap>>();
        qDBusRegisterMetaType<TrayMenuItemProperties>();
        qDBusRegisterMetaType<QList<TrayMenuItemProperties>>();
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    (void)registered;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An entry's key equivalent as a menu shortcut: one key press of the command modifier (Control
// here), Shift for an upper-case letter, and the key by its X keysym name.
QList<QStringList> shortcutOf(const std::string& key) {
    if (key.empty()) return {};
    static const std::map<std::string, QString> names{
        {",", QStringLiteral("comma")},       {".", QStringLiteral("period")},
        {"/", QStringLiteral("slash")},       {";", QStringLiteral("semicolon")},
        {"-", QStringLiteral("minus")},       {"=", QStringLiteral("equal")},
        {"[", QStringLiteral("bracketleft")}, {"]", QStringLiteral("bracketright")},
        {"'", QStringLiteral("apostrophe")},  {"\\", QStringLiteral("backslash")},
        {"`", QStringLiteral("grave")},       {" ", QStringLiteral("space")},
    };
    QStringList press{QStringLiteral("Control")};
    if (const auto named = names.find(key); named != names.end()) {
        press << named->second;
    } else if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        press << QStringLiteral("Shift") << QString(QChar(key[0] - 'A' + 'a'));
    } else {
        press << fromUtf8(key);
    }
    return {press};
}

bool sameLayers(const std::vector<StatusBarModel::Layer>& a, const std::vector<StatusBarModel::Layer>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.frame == y.frame && x.scale == y.scale && x.contents == y.contents;
    });
}

const char* const itemIntrospection = R"xml(  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
  <node name="Menu"/>
)xml";

const char* const menuIntrospection = R"xml(  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout"><arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/></method>
    <method name="GetGroupProperties"><arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="a(ia{sv})" name="properties" direction="out"/></method>
    <method name="GetProperty"><arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/><arg type="v" name="value" direction="out"/></method>
    <method name="Event"><arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/><arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
    <method name="EventGroup"><arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/></method>
    <method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
    <method name="AboutToShowGroup"><arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/></method>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
    <signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
    <signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
  </interface>
)xml";

}  // namespace

/// One exported item: its connection, bus name and the state the host last saw.
class QtStatusNotifierItems::Item final : public QDBusVirtualObject {
    friend class QtStatusNotifierItems;

public:
    Item(QtStatusNotifierItems& owner, StatusItemID itemID, QDBusConnection connection, QString serviceName)
        : owner_(owner), id(itemID), connection_(std::move(connection)), service(std::move(serviceName)) {
        connection_.registerService(this->service);
        connection_.registerVirtualObject(itemPath, this, QDBusConnection::SubPath);
    }
    ~Item() override {
        connection_.unregisterObject(itemPath, QDBusConnection::UnregisterTree);
        connection_.unregisterService(service);
        const QString name = connection_.name();
        connection_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }

    QString introspect(const QString& path) const override {
        return QString::fromLatin1(path == menuPath ? menuIntrospection : itemIntrospection);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        const bool isMenu = message.path() == menuPath;
        if (interface == propertiesInterface) {
            if (!isMenu) owner_.propertiesRead(id);
            const QVariantMap all = isMenu ? menuProperties() : itemProperties();
            if (member == QLatin1String("GetAll")) return reply(connection, message, {all});
            if (member == QLatin1String("Get") && arguments.size() == 2) {
                const auto found = all.find(arguments[1].toString());
                if (found == all.end())
                    return fail(connection, message,
                                QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
                return reply(connection, message, {QVariant::fromValue(QDBusVariant(*found))});
            }
            return fail(connection, message, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
        }
        if (isMenu && interface == menuInterface) return handleMenu(message, connection, arguments);
        if (!isMenu && interface == itemInterface) {
            const auto point = [&] {
                return Point{arguments.value(0).toDouble(), arguments.value(1).toDouble()};
            };
            if (member == QLatin1String("Activate"))
                click(StatusClickButton::left, point());
            else if (member == QLatin1String("SecondaryActivate") || member == QLatin1String("ContextMenu"))
                click(StatusClickButton::right, point());
            return reply(connection, message, {});
        }
        return false;
    }

    /// Sends a signal of the item's interface.
    void emitSignal(const QString& name, const QList<QVariant>& arguments = {}) {
        QDBusMessage signal = QDBusMessage::createSignal(itemPath, itemInterface, name);
        signal.setArguments(arguments);
        connection_.send(signal);
        ++owner_.signals_;
    }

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
    bool squared = false;
    QRgb ink = 0;
    std::optional<int> box;
    QString title;
    QString label;

private:
    static bool reply(const QDBusConnection& connection, const QDBusMessage& message,
                      const QList<QVariant>& arguments) {
        connection.send(message.createReply(arguments));
        return true;
    }
    static bool fail(const QDBusConnection& connection, const QDBusMessage& message, const QString& name) {
        connection.send(message.createErrorReply(name, message.member()));
        return true;
    }

    void click(StatusClickButton button, Point point) {
        // A host that names a point inside the item's picture speaks in the item's coordinates;
        // others name a screen point, and the click lands on the item's first zone.
        const double height = buttonHeight.value_or(StatusBarHost::barHeight);
        const bool inItem = point.x >= 0 && point.x < width && point.y >= 0 && point.y < height;
        const StatusClick click{button, inItem ? point.x : 0, false};
        if (owner_.onClick) owner_.onClick(id, click, point);
    }

    QVariantMap itemProperties() const {
        QDBusArgument toolTip;
        toolTip.beginStructure();
        // Titled with the full text, which starts with the module's name: the id names nothing a
        // user knows. Panels show the title as plain text (Xfce's tray escapes it itself) and read
        // the tooltip's text as markup, where "CPU & GPU" would leave the tooltip empty: the text
        // stays empty.
        toolTip << QString() << QList<TrayPixmap>{} << (label.isEmpty() ? title : label) << QString();
        toolTip.endStructure();
        return {
            {QStringLiteral("Category"), QStringLiteral("SystemServices")},
            {QStringLiteral("Id"), title},
            {QStringLiteral("Title"), title},
            {QStringLiteral("Status"), QStringLiteral("Active")},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconThemePath"), QString()},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(pictures)},
            {QStringLiteral("OverlayIconName"), QString()},
            {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(QList<TrayPixmap>{})},
            {QStringLiteral("AttentionIconName"), QString()},
            {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(QList<TrayPixmap>{})},
            {QStringLiteral("AttentionMovieName"), QString()},
            {QStringLiteral("ToolTip"), QVariant::fromValue(toolTip)},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(menuPath))},
            {QStringLiteral("XAyatanaLabel"), label},
            {QStringLiteral("XAyatanaLabelGuide"), label},
        };
    }

    static QVariantMap menuProperties() {
        return {
            {QStringLiteral("Version"), 3u},
            {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
            {QStringLiteral("Status"), QStringLiteral("normal")},
            {QStringLiteral("IconThemePath"), QStringList()},
        };
    }

    // The menu: entry i has id i + 1; the root is 0.
    QVariantMap entryProperties(int entryID) const {
        if (entryID == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
        QVariantMap properties;
        std::visit(
            [&](const auto& entry) {
                if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, MenuSeparator>) {
                    properties[QStringLiteral("type")] = QStringLiteral("separator");
                } else {
                    // An underscore marks the access key: a title's own underscores are doubled.
                    properties[QStringLiteral("label")] =
                        fromUtf8(entry.title).replace(QLatin1Char('_'), QStringLiteral("__"));
                    properties[QStringLiteral("enabled")] = entry.isEnabled;
                    if (!entry.keyEquivalent.empty())
                        properties[QStringLiteral("shortcut")] =
                            QVariant::fromValue(shortcutOf(entry.keyEquivalent));
                }
            },
            menu_.entries[static_cast<std::size_t>(entryID - 1)]);
        properties[QStringLiteral("visible")] = true;
        return properties;
    }

    bool hasEntry(int entryID) const {
        return entryID >= 0 && entryID <= static_cast<int>(menu_.entries.size());
    }

    QDBusArgument layout(int entryID) const {
        QDBusArgument node;
        node.beginStructure();
        node << entryID << entryProperties(entryID);
        node.beginArray(QMetaType::fromType<QDBusVariant>());
        if (entryID == 0)
            for (int child = 1; child <= static_cast<int>(menu_.entries.size()); ++child)
                node << QDBusVariant(QVariant::fromValue(layout(child)));
        node.endArray();
        node.endStructure();
        return node;
    }

    // Asks for the item's menu again; true when it differs from the one the host has. A changed
    // menu of a registered item is announced (`LayoutUpdated`) when `announce` is set: hosts that
    // keep a menu fetch it again only then.
    bool refreshMenu(bool announce = true) {
        MenuModel fresh;
        if (owner_.menuOf)
            if (auto made = owner_.menuOf(id)) fresh = std::move(*made);
        const auto shape = [](const MenuModel& model) {
            QStringList lines;
            for (const MenuEntry& entry : model.entries)
                std::visit(
                    [&](const auto& value) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, MenuSeparator>)
                            lines << QStringLiteral("-");
                        else
                            lines << fromUtf8(value.title) + (value.isEnabled ? "" : " (disabled)") + " " +
                                         fromUtf8(value.keyEquivalent);
                    },
                    entry);
            return lines;
        };
        const bool changed = !hasMenu_ || shape(fresh) != shape(menu_);
        menu_ = std::move(fresh);
        hasMenu_ = true;
        if (changed) {
            ++revision_;
            if (announce && registered) {
                QDBusMessage signal =
                    QDBusMessage::createSignal(menuPath, menuInterface, QStringLiteral("LayoutUpdated"));
                signal.setArguments({revision_, 0});
                connection_.send(signal);
                ++owner_.signals_;
            }
        }
        return changed;
    }

    bool handleMenu(const QDBusMessage& message, const QDBusConnection& connection,
                    const QList<QVariant>& arguments) {
        const QString member = message.member();
        if (member == QLatin1String("GetLayout")) {
            // The host is fetching the layout: it takes the current one with this answer.
            if (arguments.value(0).toInt() == 0 || !hasMenu_) refreshMenu(false);
            const int parent = arguments.value(0).toInt();
            if (!hasEntry(parent))
                return fail(connection, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            return reply(connection, message, {revision_, QVariant::fromValue(layout(parent))});
        }
        if (member == QLatin1String("GetGroupProperties")) {
            if (!hasMenu_) refreshMenu();
            QList<TrayMenuItemProperties> found;
            for (int entryID : qdbus_cast<QList<int>>(arguments.value(0)))
                if (hasEntry(entryID)) found.push_back({entryID, entryProperties(entryID)});
            return reply(connection, message, {QVariant::fromValue(found)});
        }
        if (member == QLatin1String("GetProperty")) {
            const int entryID = arguments.value(0).toInt();
            const QVariantMap properties = hasEntry(entryID) ? entryProperties(entryID) : QVariantMap{};
            const auto found = properties.find(arguments.value(1).toString());
            if (found == properties.end())
                return fail(connection, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            return reply(connection, message, {QVariant::fromValue(QDBusVariant(*found))});
        }
        if (member == QLatin1String("AboutToShow"))
            return reply(connection, message, {arguments.value(0).toInt() == 0 && refreshMenu()});
        if (member == QLatin1String("AboutToShowGroup")) {
            QList<int> updates;
            if (qdbus_cast<QList<int>>(arguments.value(0)).contains(0) && refreshMenu()) updates.push_back(0);
            return reply(connection, message,
                         {QVariant::fromValue(updates), QVariant::fromValue(QList<int>{})});
        }
        if (member == QLatin1String("Event")) {
            // Replied to before the entry runs: its handler may open windows or end the program.
            reply(connection, message, {});
            run(arguments.value(0).toInt(), arguments.value(1).toString());
            return true;
        }
        if (member == QLatin1String("EventGroup")) {
            std::vector<std::pair<int, QString>> events;
            const QDBusArgument group = arguments.value(0).value<QDBusArgument>();
            group.beginArray();
            while (!group.atEnd()) {
                int entryID = 0;
                QString event;
                QDBusVariant data;
                uint timestamp = 0;
                group.beginStructure();
                group >> entryID >> event >> data >> timestamp;
                group.endStructure();
                events.emplace_back(entryID, event);
            }
            group.endArray();
            reply(connection, message, {QVariant::fromValue(QList<int>{})});
            for (const auto& [entryID, event] : events)
                run(entryID, event);
            return true;
        }
        return false;
    }

    void run(int entryID, const QString& event) {
        if (event != QLatin1String("clicked") || entryID <= 0 || !hasEntry(entryID)) return;
        // A copy: the handler may replace the menu.
        const MenuEntry entry = menu_.entries[static_cast<std::size_t>(entryID - 1)];
        if (const auto* item = std::get_if<ClosureMenuItem>(&entry); item && item->isEnabled) item->run();
    }

public:
    // True once the watcher was asked to register the item.
    bool registered = false;

private:
    MenuModel menu_;
    bool hasMenu_ = false;
    uint revision_ = 1;
};

QtStatusNotifierItems::QtStatusNotifierItems(std::string busAddress)
    : address_(fromUtf8(busAddress)),
      bus_(address_.isEmpty()
               ? QDBusConnection::connectToBus(
                     QDBusConnection::SessionBus,
                     QStringLiteral("varnel-status-items-%1").arg(itemCount.fetch_add(1) + 1))
               : QDBusConnection::connectToBus(
                     address_, QStringLiteral("varnel-status-items-%1").arg(itemCount.fetch_add(1) + 1))) {
    registerTypes();
    if (!bus_.isConnected()) return;
    watcher_ = std::make_unique<QDBusServiceWatcher>(
        watcherService, bus_,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this,
                     [this] { hostsChanged(); });
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this,
                     [this] { setHosted(false); });
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus_.connect(watcherService, watcherPath, watcherInterface, QLatin1String(signal), this,
                     SLOT(hostsChanged()));
    // The first answer is waited for, so that the items start in their place.
    QDBusMessage ask = QDBusMessage::createMethodCall(watcherService, watcherPath, propertiesInterface,
                                                      QStringLiteral("Get"));
    ask.setArguments({watcherInterface, QStringLiteral("IsStatusNotifierHostRegistered")});
    const QDBusMessage answer = bus_.call(ask, QDBus::Block, 2000);
    hosted_ = answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
              qdbus_cast<QDBusVariant>(answer.arguments().front()).variant().toBool();
    // Xfce's settings of its status tray may change while it runs.
    bus_.connect(QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
                 QStringLiteral("org.xfce.Xfconf"), QStringLiteral("PropertyChanged"), this,
                 SLOT(hostSettingsChanged()));
    pacingTimer_.setSingleShot(true);
    QObject::connect(&pacingTimer_, &QTimer::timeout, this, [this] {
        awaitingRead_.reset();
        registerWaiting();
    });
    // The panel's colour can change while the figures stand still (a theme changed, a desktop's
    // panel turned light): the ink follows it without waiting for a figure to change.
    panelTimer_.setInterval(std::chrono::seconds(5));
    QObject::connect(&panelTimer_, &QTimer::timeout, this, [this] {
        if (!squeezes_) return;
        panelRead_.reset();
        readPanel();
    });
    if (hosted_) {
        probeHost();
        panelTimer_.start();
    }
}

QtStatusNotifierItems::~QtStatusNotifierItems() {
    withdraw();
    watcher_.reset();
    const QString name = bus_.name();
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

void QtStatusNotifierItems::hostsChanged() {
    QDBusMessage ask = QDBusMessage::createMethodCall(watcherService, watcherPath, propertiesInterface,
                                                      QStringLiteral("Get"));
    ask.setArguments({watcherInterface, QStringLiteral("IsStatusNotifierHostRegistered")});
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask, 5000), this);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
                     [this](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<QDBusVariant> answer = *call;
                         call->deleteLater();
                         setHosted(!answer.isError() && answer.value().variant().toBool());
                     });
}

void QtStatusNotifierItems::hostSettingsChanged() {
    if (!hosted_) return;
    const bool before = squeezes_;
    const std::optional<int> boxBefore = box_;
    probeHost();
    if ((squeezes_ != before || box_ != boxBefore) && onPanelChange) onPanelChange();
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

}  // namespace

void QtStatusNotifierItems::probeHost() {
    if (squeezesGiven_ && pacesGiven_) return;
    // Xfce's status tray fits every picture into a square of the panel's icon size when its items
    // are square (its default); with square items off it shows them at full width. Other hosts tried
    // show the pictures at full width.
    bool squeezes = false;
    std::optional<int> box;
    const QDBusReply<uint> pid = bus_.interface()->servicePid(watcherService);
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
                if (!properties.value(at.key() + QStringLiteral("/square-icons")).toBool()) continue;
                squeezes = true;
                // The box is the icon size of the panel that holds the tray (0: fitted to the panel).
                const int plugin = at.key().mid(prefix.size()).toInt();
                for (auto panel = properties.begin(); panel != properties.end(); ++panel) {
                    if (!panel.key().endsWith(QStringLiteral("/plugin-ids")) ||
                        !panel->toList().contains(QVariant(plugin)))
                        continue;
                    const QString base = panel.key().chopped(QStringLiteral("/plugin-ids").size());
                    const int size = properties.value(base + QStringLiteral("/icon-size")).toInt();
                    if (size > 0) box = box ? std::min(*box, size) : size;
                }
            }
        }
    }
    squeezes_ = squeezes;
    box_ = squeezes ? box : std::nullopt;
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

void QtStatusNotifierItems::readPanel() {
    if (backgroundGiven_) return;
    const auto now = std::chrono::steady_clock::now();
    if (panelRead_ && now - *panelRead_ < std::chrono::seconds(5)) return;
    panelRead_ = now;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // The panel is the screen's reserved edge: the part of the screen windows are kept out of.
    const QRect whole = screen->geometry();
    const QRect free = screen->availableGeometry();
    QRect band;
    if (free.top() > whole.top())
        band = QRect(whole.left(), whole.top(), whole.width(), free.top() - whole.top());
    else if (free.bottom() < whole.bottom())
        band = QRect(whole.left(), free.bottom() + 1, whole.width(), whole.bottom() - free.bottom());
    else if (free.left() > whole.left())
        band = QRect(whole.left(), whole.top(), free.left() - whole.left(), whole.height());
    else if (free.right() < whole.right())
        band = QRect(free.right() + 1, whole.top(), whole.right() - free.right(), whole.height());
    if (band.isEmpty()) return;
    const QImage image = screen->grabWindow(0, band.x(), band.y(), band.width(), band.height()).toImage();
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

void QtStatusNotifierItems::setHosted(bool hosted) {
    if (hosted == hosted_) return;
    hosted_ = hosted;
    if (hosted) {
        probeHost();
        panelTimer_.start();
    } else {
        panelTimer_.stop();
        withdraw();
    }
    if (onHostChange) onHostChange();
}

void QtStatusNotifierItems::registerItem(Item& item) {
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call.setArguments({item.service});
    item.registered = true;
    // Sent on one connection, the registrations reach the watcher in order.
    bus_.send(call);
}

void QtStatusNotifierItems::registerWaiting() {
    while (!waiting_.empty() && !awaitingRead_) {
        const StatusItemID next = waiting_.front();
        waiting_.pop_front();
        const auto found = items_.find(next);
        if (found == items_.end()) continue;
        registerItem(*found->second);
        if (paces_) {
            awaitingRead_ = next;
            readSeen_ = false;
            pacingTimer_.start(std::chrono::seconds(2));
        }
    }
}

void QtStatusNotifierItems::propertiesRead(StatusItemID item) {
    if (awaitingRead_ != item || readSeen_) return;
    // The next waits until the tray is past its own bookkeeping of this one (its known items).
    readSeen_ = true;
    pacingTimer_.start(std::chrono::milliseconds(500));
}

void QtStatusNotifierItems::withdraw() {
    items_.clear();
    registered_.clear();
    waiting_.clear();
    awaitingRead_.reset();
    pacingTimer_.stop();
}

void QtStatusNotifierItems::update(const StatusBarModel& model) {
    if (!hosted_) return;
    readPanel();
    const QRgb ink =
        inkOn(panelBackground_.value_or(QGuiApplication::palette().color(QPalette::Window).rgb()));
    for (auto it = items_.begin(); it != items_.end();) {
        const auto* item = model.item(it->first);
        if (item == nullptr || item->isOther) {
            std::erase(registered_, it->first);
            std::erase(waiting_, it->first);
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    // In the model's order, right to left: the order in which the items are made.
    const std::vector<StatusItemID>& order = model.order();
    for (auto at = order.begin(); at != order.end(); ++at) {
        const StatusBarModel::Item* item = model.item(*at);
        if (item == nullptr || item->isOther) continue;
        auto& entry = items_[*at];
        const bool fresh = entry == nullptr;
        if (fresh) {
            const int number = itemCount.fetch_add(1) + 1;
            const QString name = QStringLiteral("varnel-status-item-%1").arg(number);
            QDBusConnection connection =
                address_.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                   : QDBusConnection::connectToBus(address_, name);
            entry = std::make_unique<Item>(
                *this, *at, connection,
                QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(number));
        }
        const double width = model.placedWidth(*at);
        if (fresh || width != entry->width || item->buttonHeight != entry->buttonHeight ||
            !(item->highlight == entry->highlight) || !sameLayers(item->layers, entry->layers) ||
            entry->squared != squeezes_ ||
            (squeezes_ && (entry->figure != item->figure || entry->ink != ink || entry->box != box_))) {
            entry->width = width;
            entry->buttonHeight = item->buttonHeight;
            entry->highlight = item->highlight;
            entry->layers = item->layers;
            entry->squared = squeezes_;
            entry->figure = item->figure;
            entry->ink = ink;
            entry->box = box_;
            QList<TrayPixmap> pictures;
            if (squeezes_) {
                for (const int side : squareSides)
                    pictures.push_back(squarePicture(*item, width, side, ink, box_.value_or(side)));
            } else {
                pictures = pixmaps(*item, width);
            }
            if (fresh || pictures != entry->pictures) {
                entry->pictures = std::move(pictures);
                if (!fresh) entry->emitSignal(QStringLiteral("NewIcon"));
            }
        }
        // The item's stable name: the twin name an item takes while it is moved ("Varnel.cpu~") is
        // the same item to the panel, which keeps its place and its entry in its list of items.
        QString title = fromUtf8(item->autosaveName.value_or("varnel-zuvuz-" + std::to_string(*at)));
        while (title.endsWith(QLatin1Char('~')))
            title.chop(1);
        if (title != entry->title) {
            entry->title = title;
            if (!fresh) entry->emitSignal(QStringLiteral("NewTitle"));
        }
        // The full text: the item's label, or for an item of several modules each module's.
        QString label = fromUtf8(item->accessibilityLabel.value_or(std::string()));
        if (!item->accessibilityChildren.empty()) {
            QStringList parts;
            for (const StatusAccessibilityChild& child : item->accessibilityChildren)
                parts << fromUtf8(child.label);
            label = parts.join(QStringLiteral("; "));
        }
        if (label != entry->label) {
            entry->label = label;
            if (!fresh) {
                entry->emitSignal(QStringLiteral("NewToolTip"));
                entry->emitSignal(QStringLiteral("XAyatanaNewLabel"), {label, label});
            }
        }
        if (fresh) {
            // The menu is there before any host can ask for it.
            entry->refreshMenu(false);
            registered_.push_back(*at);
            waiting_.push_back(*at);
        }
    }
    registerWaiting();
}

namespace {

// The item's picture at `scale`: the highlight, then each layer's image (`imageOf`, none: skipped)
// centred in its frame at its own size.
TrayPixmap drawPicture(const StatusBarModel::Item& item, double width, double scale,
                       const std::function<const Bitmap*(std::size_t)>& imageOf) {
    const double height = item.buttonHeight.value_or(StatusBarHost::barHeight);
    const int pixelWidth = static_cast<int>(std::ceil(width * scale));
    const int pixelHeight = static_cast<int>(std::ceil(height * scale));
    if (pixelWidth <= 0 || pixelHeight <= 0) return {};
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        if (item.highlight.shown) {
            const Rect h = item.highlight.frame;
            const Color c = item.highlight.color;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
            painter.drawRoundedRect(QRectF(h.x, h.y, h.width, h.height), item.highlight.cornerRadius,
                                    item.highlight.cornerRadius);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        for (std::size_t index = 0; index < item.layers.size(); ++index) {
            const StatusBarModel::Layer& layer = item.layers[index];
            const Bitmap* layerImage = imageOf(index);
            if (layerImage == nullptr || layerImage->isEmpty()) continue;
            const Bitmap& bitmap = *layerImage;
            QImage contents(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                            QImage::Format_ARGB32_Premultiplied);
            contents.setDevicePixelRatio(bitmap.scale());
            const Size size = bitmap.pointSize();
            painter.drawImage(QPointF(layer.frame.x + (layer.frame.width - size.width) / 2,
                                      layer.frame.y + (layer.frame.height - size.height) / 2),
                              contents);
        }
    }
    TrayPixmap pixmap{pixelWidth, pixelHeight, QByteArray(pixelWidth * pixelHeight * 4, 0)};
    auto* out = reinterpret_cast<unsigned char*>(pixmap.argb.data());
    for (int y = 0; y < pixelHeight; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < pixelWidth; ++x) {
            const QRgb value = qUnpremultiply(row[x]);
            *out++ = static_cast<unsigned char>(qAlpha(value));
            *out++ = static_cast<unsigned char>(qRed(value));
            *out++ = static_cast<unsigned char>(qGreen(value));
            *out++ = static_cast<unsigned char>(qBlue(value));
        }
    }
    return pixmap;
}

}  // namespace

TrayPixmap QtStatusNotifierItems::pixmap(const StatusBarModel::Item& item, double width) {
    double scale = 1;
    for (const auto& layer : item.layers)
        if (layer.contents && !layer.contents->isEmpty()) scale = std::max(scale, layer.contents->scale());
    return drawPicture(item, width, scale, [&](std::size_t index) -> const Bitmap* {
        const auto& contents = item.layers[index].contents;
        return contents ? &*contents : nullptr;
    });
}

QList<TrayPixmap> QtStatusNotifierItems::pixmaps(const StatusBarModel::Item& item, double width) {
    const bool painted = std::all_of(item.layers.begin(), item.layers.end(), [](const auto& layer) {
        return layer.painter || !layer.contents || layer.contents->isEmpty();
    });
    if (!painted) {
        TrayPixmap only = pixmap(item, width);
        return only.width > 0 ? QList<TrayPixmap>{std::move(only)} : QList<TrayPixmap>{};
    }
    const double height = item.buttonHeight.value_or(StatusBarHost::barHeight);
    QList<TrayPixmap> sized;
    std::vector<std::optional<Bitmap>> images(item.layers.size());
    for (const int pixels : pictureHeights) {
        const double scale = pixels / height;
        for (std::size_t index = 0; index < item.layers.size(); ++index) {
            images[index].reset();
            const StatusBarModel::Layer& layer = item.layers[index];
            if (!layer.painter || !layer.contents || layer.contents->isEmpty()) continue;
            Bitmap image;
            if (layer.painter(scale, image)) images[index] = std::move(image);
        }
        TrayPixmap picture = drawPicture(item, width, scale, [&](std::size_t index) -> const Bitmap* {
            return images[index] ? &*images[index] : nullptr;
        });
        if (picture.width > 0) sized.push_back(std::move(picture));
    }
    return sized;
}

namespace {

double luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

// The figure's number alone: its first run of digits with the separators inside it ("1.2" of
// "1.2 MB/s", "64" of "64%").
QString numberOf(const QString& figure) {
    qsizetype start = 0;
    while (start < figure.size() && !figure[start].isDigit() && figure[start] != QLatin1Char('-'))
        ++start;
    qsizetype end = start;
    while (end < figure.size() && (figure[end].isDigit() ||
                                   ((figure[end] == QLatin1Char('.') || figure[end] == QLatin1Char(',')) &&
                                    end + 1 < figure.size() && figure[end + 1].isDigit()) ||
                                   (end == start && figure[end] == QLatin1Char('-'))))
        ++end;
    return end > start ? figure.mid(start, end - start) : QString();
}

}  // namespace

double QtStatusNotifierItems::contrast(QRgb a, QRgb b) {
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QRgb QtStatusNotifierItems::inkOn(QRgb background) {
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    return contrast(background, white) >= contrast(background, black) ? white : black;
}

TrayPixmap QtStatusNotifierItems::squarePicture(const StatusBarModel::Item& item, double width, int side,
                                                QRgb ink, int box) {
    if (box <= 0) box = side;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QString figure = fromUtf8(item.figure).simplified();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (figure.isEmpty()) {
            // No figure (a chart, a symbol): the item's own picture, as large as the box allows.
            const TrayPixmap wide = pixmap(item, width);
            if (wide.width > 0 && wide.height > 0) {
                QImage picture(wide.width, wide.height, QImage::Format_ARGB32);
                const auto* in = reinterpret_cast<const unsigned char*>(wide.argb.constData());
                for (int y = 0; y < wide.height; ++y) {
                    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                    for (int x = 0; x < wide.width; ++x, in += 4)
                        row[x] = qRgba(in[1], in[2], in[3], in[0]);
                }
                const QImage fitted =
                    picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                painter.drawImage(QPointF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0),
                                  fitted);
            }
        } else {
            // Laid out for the host's box and drawn at `side`: whichever picture the host takes and
            // scales into its box shows the same figure at the same size. The whole figure where its
            // glyphs stand at least 9 px (or 60 % of the box) tall, narrowed to no less than 75 % of
            // their width; else its number alone, narrowed to no less than 60 %: the tooltip has
            // the rest.
            figure.remove(QLatin1Char(' '));
            QFont font = QGuiApplication::font();
            font.setBold(true);
            font.setPixelSize(100);
            const double room = box - 1.0;
            struct Fit {
                double size = 0;  // the font's pixel size in the box
                double narrowing = 1;
                QRectF bounds;  // of the glyphs at 100 px
            };
            const auto fit = [&](const QString& text, double narrowest) {
                const QRectF glyphs = QFontMetricsF(font).tightBoundingRect(text);
                if (glyphs.width() <= 0 || glyphs.height() <= 0) return Fit{0, 1, glyphs};
                const double byHeight = room / glyphs.height() * 100;
                const double byWidth = room / glyphs.width() * 100;
                const double narrowing = std::clamp(byWidth / byHeight, narrowest, 1.0);
                return Fit{std::min(byHeight, byWidth / narrowing), narrowing, glyphs};
            };
            QString shown = figure;
            Fit chosen = fit(shown, 0.75);
            const double wanted = std::min(9.0, box * 0.6);
            const auto small = [&] { return chosen.bounds.height() * chosen.size / 100 < wanted; };
            const QString number = numberOf(figure);
            if (small() && !number.isEmpty()) {
                shown = number;
                chosen = fit(shown, 0.6);
            }
            // Still too small with its fraction ("23.5"): the number rounded to a whole one.
            bool whole = false;
            const double value = QString(number).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&whole);
            if (small() && whole &&
                (number.contains(QLatin1Char('.')) || number.contains(QLatin1Char(',')))) {
                shown = QString::number(std::llround(value));
                chosen = fit(shown, 0.6);
            }
            if (chosen.size > 0) {
                const double scale = chosen.size / 100;
                const QRectF bounds = chosen.bounds;
                const double drawnWidth = bounds.width() * scale * chosen.narrowing;
                const double drawnHeight = bounds.height() * scale;
                // Centred in the box, the glyphs' bottom on a whole pixel of it.
                const double left = (box - drawnWidth) / 2;
                const double bottom = std::round((box + drawnHeight) / 2);
                QPainterPath path;
                path.addText(0, 0, font, shown);
                painter.scale(double(side) / box, double(side) / box);
                painter.translate(left, bottom);
                painter.scale(scale * chosen.narrowing, scale);
                painter.translate(-bounds.left(), -bounds.bottom());
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgb(ink));
                painter.drawPath(path);
            }
        }
    }
    TrayPixmap picture{side, side, QByteArray(side * side * 4, 0)};
    auto* out = reinterpret_cast<unsigned char*>(picture.argb.data());
    for (int y = 0; y < side; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            const QRgb value = qUnpremultiply(row[x]);
            *out++ = static_cast<unsigned char>(qAlpha(value));
            *out++ = static_cast<unsigned char>(qRed(value));
            *out++ = static_cast<unsigned char>(qGreen(value));
            *out++ = static_cast<unsigned char>(qBlue(value));
        }
    }
    return picture;
}

std::string QtStatusNotifierItems::busName(StatusItemID item) const {
    const auto found = items_.find(item);
    return found == items_.end() ? std::string() : found->second->service.toStdString();
}

std::vector<StatusItemID> QtStatusNotifierItems::exported() const { return registered_; }

}  // namespace varnel
