/*
 * Puts status items on D-Bus: the marshalling operators and type registration let pixmaps and menu
 * property lists travel as D-Bus structs, and each Item is a virtual object on its own connection
 * that answers every call under its path. handleMessage sorts calls by path and interface:
 * property reads build the item's or the menu's property map fresh each time, item methods become
 * clicks, and menu methods go to handleMenu. refreshMenu rebuilds menu_ from the item's modules
 * and the owner's menuOf, and entry ids map onto positions through positionOf and idAt. The menu
 * must exist (hasMenu_) before ids can resolve, so the menu calls build it first when none exists.
 * clickedAt is shared by click, menuOpening and the module entries' handlers, so a chosen entry
 * can be placed where the item is.
 */
#include "UI/Qt/QtStatusNotifierItem.h"

#include <QCursor>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <iterator>
#include <map>
#include <type_traits>
#include <variant>

namespace varnel {

// Writes a pixmap as the (iiay) struct the pixmap properties declare: width, height, then the
// pixel bytes. The reader below must take the fields in this same order.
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

// One entry's (ia{sv}) pair, its id and its property map: the element of the GetGroupProperties
// answer.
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

namespace StatusNotifierBus {

// Registers the D-Bus meta types once per process: the static's initializer runs only on the first
// call. A type must be registered before a value of it is sent or read. QList<QStringList> carries
// the menu entries' shortcut property.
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

}  // namespace StatusNotifierBus

using namespace StatusNotifierBus;

namespace {

// An entry's key equivalent as a menu shortcut: one key press of the command modifier (Control
// here), Shift for an upper-case letter, and the key by its X keysym name.
QList<QStringList> shortcutOf(const std::string& key) {
    // No key equivalent gives an empty list. entryProperties still sends it, so a host drops a
    // shortcut it heard earlier for the same id.
    if (key.empty()) return {};
    static const std::map<std::string, QString> names{
        {",", QStringLiteral("comma")},       {".", QStringLiteral("period")},
        {"/", QStringLiteral("slash")},       {";", QStringLiteral("semicolon")},
        {"-", QStringLiteral("minus")},       {"=", QStringLiteral("equal")},
        {"[", QStringLiteral("bracketleft")}, {"]", QStringLiteral("bracketright")},
        {"'", QStringLiteral("apostrophe")},  {"\\", QStringLiteral("backslash")},
        {"`", QStringLiteral("grave")},       {" ", QStringLiteral("space")},
    };
    // The outer list is a sequence of key presses, here always one. Examples: "," gives
    // [["Control","comma"]], "Q" gives [["Control","Shift","q"]], "q" gives [["Control","q"]].
    QStringList press{QStringLiteral("Control")};
    if (const auto named = names.find(key); named != names.end()) {
        press << named->second;
    } else if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        // Only a single ASCII capital takes this path; the offset turns it into its lower-case
        // letter, e.g. 'S' into "s" with Shift added.
        press << QStringLiteral("Shift") << QString(QChar(key[0] - 'A' + 'a'));
    } else {
        // Any other key, several characters or non-ASCII among them, is passed on as its UTF-8
        // text unchanged.
        press << fromUtf8(key);
    }
    return {press};
}

// Introspection of the item's path, returned for every path but the menu's. It lists the Menu node
// as a child so tools can find the menu object.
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

// Introspection of the menu's path, returned by introspect only when the path is menuPath.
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

// SubPath registration hands this object calls on paths beneath itemPath as well as on itemPath
// itself, and handleMessage tells them apart by path.
QtStatusNotifierItems::Item::Item(QtStatusNotifierItems& owner, StatusItemID itemID,
                                  QDBusConnection connection, QString serviceName)
    : owner_(owner), id(itemID), connection_(std::move(connection)), service(std::move(serviceName)) {
    connection_.registerService(this->service);
    connection_.registerVirtualObject(itemPath, this, QDBusConnection::SubPath);
}

// Undoes the constructor in reverse order, then drops this object's own handle to the connection
// before disconnecting by name. Qt closes a named connection only once no QDBusConnection refers
// to it.
QtStatusNotifierItems::Item::~Item() {
    connection_.unregisterObject(itemPath, QDBusConnection::UnregisterTree);
    connection_.unregisterService(service);
    const QString name = connection_.name();
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

// The menu's path gets the dbusmenu description; every other path gets the item's.
QString QtStatusNotifierItems::Item::introspect(const QString& path) const {
    return QString::fromLatin1(path == menuPath ? menuIntrospection : itemIntrospection);
}

// Returns true when this object answered the call; false lets Qt answer for a path or interface it
// does not take.
bool QtStatusNotifierItems::Item::handleMessage(const QDBusMessage& message,
                                                const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    const bool isMenu = message.path() == menuPath;
    if (interface == propertiesInterface) {
        // Tells the owner of each read of the item's properties; reads of the menu's properties
        // are not reported.
        if (!isMenu) owner_.propertiesRead(id);
        const QVariantMap all = isMenu ? menuProperties() : itemProperties();
        // GetAll's interface argument is not looked at: either path answers with its single map.
        if (member == QLatin1String("GetAll")) return reply(connection, message, {all});
        // Get's arguments are (interface, name); only the name is looked up, so an unknown name
        // gets UnknownProperty.
        if (member == QLatin1String("Get") && arguments.size() == 2) {
            const auto found = all.find(arguments[1].toString());
            if (found == all.end())
                return fail(connection, message,
                            QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
            return reply(connection, message, {QVariant::fromValue(QDBusVariant(*found))});
        }
        // Every other Properties member, Set among them, is refused as read-only.
        return fail(connection, message, QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
    }
    if (isMenu && interface == menuInterface) return handleMenu(message, connection, arguments);
    if (!isMenu && interface == itemInterface) {
        // Missing arguments read as 0, so a call without coordinates becomes a click at (0, 0).
        const auto point = [&] {
            return Point{arguments.value(0).toDouble(), arguments.value(1).toDouble()};
        };
        // ContextMenu counts as a right click, like SecondaryActivate. Scroll and unknown members
        // are still answered with an empty reply and change nothing.
        if (member == QLatin1String("Activate"))
            click(StatusClickButton::left, point());
        else if (member == QLatin1String("SecondaryActivate") || member == QLatin1String("ContextMenu"))
            click(StatusClickButton::right, point());
        return reply(connection, message, {});
    }
    return false;
}

/// Sends a signal of the item's interface.
void QtStatusNotifierItems::Item::emitSignal(const QString& name, const QList<QVariant>& arguments) {
    // Item signals go out on the item's path. signals_ counts every signal an item sends,
    // LayoutUpdated included.
    QDBusMessage signal = QDBusMessage::createSignal(itemPath, itemInterface, name);
    signal.setArguments(arguments);
    connection_.send(signal);
    ++owner_.signals_;
}

// Returns true so that handlers can return it directly as "answered".
bool QtStatusNotifierItems::Item::reply(const QDBusConnection& connection, const QDBusMessage& message,
                                        const QList<QVariant>& arguments) {
    connection.send(message.createReply(arguments));
    return true;
}

bool QtStatusNotifierItems::Item::fail(const QDBusConnection& connection, const QDBusMessage& message,
                                       const QString& name) {
    // The error's text is the member name of the refused call.
    connection.send(message.createErrorReply(name, message.member()));
    return true;
}

// Example: a 40-wide item in a 22-high button; (12, 5) is inside, so the click lands at x 12.
// (800, 10) is outside, so it lands at x 0 and is kept in clickedAt. onClick always gets the raw
// point.
void QtStatusNotifierItems::Item::click(StatusClickButton button, Point point) {
    // A host that names a point inside the item's picture speaks in the item's coordinates;
    // others name a screen point, and the click lands on the item's first zone.
    const double height = buttonHeight.value_or(StatusBarHost::barHeight);
    // The height falls back to the bar height when no button height is known.
    const bool inItem = point.x >= 0 && point.x < width && point.y >= 0 && point.y < height;
    const StatusClick click{button, inItem ? point.x : 0, false};
    if (!inItem) clickedAt = point;
    if (owner_.onClick) owner_.onClick(id, click, point);
}

// Built on each read, so changes to title, label or pictures show at the host's next read.
QVariantMap QtStatusNotifierItems::Item::itemProperties() const {
    QDBusArgument toolTip;
    toolTip.beginStructure();
    // Titled with the full text, which starts with the module's name: the id names nothing a
    // user knows. Panels show the title as plain text (Xfce's tray escapes it itself) and read
    // the tooltip's text as markup, where "CPU & GPU" would leave the tooltip empty: the text
    // stays empty.
    toolTip << QString() << QList<TrayPixmap>{} << (label.isEmpty() ? title : label) << QString();
    toolTip.endStructure();
    // Id and Title are both the title, Status is always Active, Menu points at menuPath, and the
    // label doubles as its own guide.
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

// Fixed values: protocol version 3, left-to-right text, normal status.
QVariantMap QtStatusNotifierItems::Item::menuProperties() {
    return {
        {QStringLiteral("Version"), 3u},
        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
        {QStringLiteral("Status"), QStringLiteral("normal")},
        {QStringLiteral("IconThemePath"), QStringList()},
    };
}

// The menu: entry i has id i + 1; the root is 0.
QVariantMap QtStatusNotifierItems::Item::entryProperties(int entryID) const {
    // The root returns here with children-display alone; entries get "visible" below.
    if (entryID == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    QVariantMap properties;
    // Callers must check hasEntry first: positionOf is dereferenced here, and only id 0 is handled
    // above.
    std::visit(
        [&](const auto& entry) {
            if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, MenuSeparator>) {
                properties[QStringLiteral("type")] = QStringLiteral("separator");
            } else {
                // Every property told, none left out for its default: an id keeps the properties a
                // host last heard for it, and a changed menu gives an id to another entry (a
                // separator's id to an entry, a shortcut's entry's id to one without).
                properties[QStringLiteral("type")] = QStringLiteral("standard");
                // An underscore marks the access key: a title's own underscores are doubled.
                properties[QStringLiteral("label")] =
                    fromUtf8(entry.title).replace(QLatin1Char('_'), QStringLiteral("__"));
                properties[QStringLiteral("enabled")] = entry.isEnabled;
                properties[QStringLiteral("shortcut")] = QVariant::fromValue(shortcutOf(entry.keyEquivalent));
            }
        },
        menu_.entries[*positionOf(entryID)]);
    // Every non-root entry is visible; hiding is never used.
    properties[QStringLiteral("visible")] = true;
    return properties;
}

// With moduleIDs at 1000 and three module entries (two modules and the separator), 1000 to 1002
// map to positions 0 to 2 and id 1 to position 3. 1003 fails both tests and gives none.
std::optional<std::size_t> QtStatusNotifierItems::Item::positionOf(int entryID) const {
    // The modules' entries and the separator after them are 1000 on; the owner's entries 1 on, so
    // that they keep their ids whether or not the modules' entries stand before them.
    std::size_t position = 0;
    if (entryID >= moduleIDs && entryID - moduleIDs < static_cast<int>(moduleEntries_))
        position = static_cast<std::size_t>(entryID - moduleIDs);
    else if (entryID >= 1 && entryID < moduleIDs)
        position = static_cast<std::size_t>(entryID - 1) + moduleEntries_;
    else
        return std::nullopt;
    // An id in range but past the menu's end, e.g. id 5 in a menu of 3 owner entries, gives none.
    if (position >= menu_.entries.size()) return std::nullopt;
    return position;
}

// The inverse of positionOf: position 0 is 1000 when module entries lead, else 1.
int QtStatusNotifierItems::Item::idAt(std::size_t position) const {
    return position < moduleEntries_ ? moduleIDs + static_cast<int>(position)
                                     : static_cast<int>(position - moduleEntries_) + 1;
}

// The root always exists, even before any menu was built.
bool QtStatusNotifierItems::Item::hasEntry(int entryID) const {
    return entryID == 0 || positionOf(entryID).has_value();
}

// Builds the (ia{sv}av) node. The root's children array holds each entry's node wrapped in a
// variant; entries get an empty children array, so the tree is one level deep.
QDBusArgument QtStatusNotifierItems::Item::layout(int entryID) const {
    QDBusArgument node;
    node.beginStructure();
    node << entryID << entryProperties(entryID);
    node.beginArray(QMetaType::fromType<QDBusVariant>());
    if (entryID == 0)
        for (std::size_t position = 0; position < menu_.entries.size(); ++position)
            node << QDBusVariant(QVariant::fromValue(layout(idAt(position))));
    node.endArray();
    node.endStructure();
    return node;
}

// Asks for the item's menu again; true when it differs from the one the host has. A changed
// menu of a registered item is announced (`LayoutUpdated`) when `announce` is set: hosts that
// keep a menu fetch it again only then.
bool QtStatusNotifierItems::Item::refreshMenu(bool announce) {
    // Module entries appear only when the item shows more than one module; a single module adds
    // none and no separator.
    MenuModel fresh;
    // An item of several modules leads to each one's dropdown from its menu: a tray that shows its
    // picture in a small box gives its clicks to the first module alone.
    for (std::size_t index = 0; modules.size() > 1 && index < modules.size(); ++index)
        fresh.entries.emplace_back(ClosureMenuItem(modules[index], [this, index] {
            // The handler captures this and index, so it must not run after the Item is gone.
            if (!owner_.onModulePress) return;
            // Where the item is, not where the chosen entry is: the point of the click that opened
            // the menu (or of the last click on the item). The pointer stands on the entry now.
            const QPoint pointer = QCursor::pos();
            owner_.onModulePress(id, index,
                                 clickedAt.value_or(Point{double(pointer.x()), double(pointer.y())}));
        }));
    // The separator only follows module entries, so a single-module item's menu starts with the
    // owner's entries at id 1.
    if (!fresh.entries.empty()) fresh.entries.emplace_back(MenuSeparator{});
    // Counted after the separator, so it and the module entries all take ids from moduleIDs on.
    const std::size_t moduleEntries = fresh.entries.size();
    if (owner_.menuOf)
        if (auto made = owner_.menuOf(id))
            fresh.entries.insert(fresh.entries.end(), std::make_move_iterator(made->entries.begin()),
                                 std::make_move_iterator(made->entries.end()));
    // Compares menus by what a host shows: e.g. "Quit" with key "q" reads "Quit q", disabled "Quit
    // (disabled) q", a separator "-". Handlers are not compared.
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
    // The first build always counts as a change.
    const bool changed = !hasMenu_ || shape(fresh) != shape(menu_);
    // Replaced even when unchanged, so entries run the fresh handlers.
    menu_ = std::move(fresh);
    moduleEntries_ = moduleEntries;
    hasMenu_ = true;
    if (changed) {
        // revision_ goes out with each GetLayout answer. LayoutUpdated names parent 0, the whole
        // menu, and is sent only once the item is registered.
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

bool QtStatusNotifierItems::Item::handleMenu(const QDBusMessage& message, const QDBusConnection& connection,
                                             const QList<QVariant>& arguments) {
    const QString member = message.member();
    // Refreshed only when the root is asked for or no menu exists: a subtree request keeps the
    // menu whose ids the host holds. No announcement, since this answer carries the new layout and
    // revision.
    if (member == QLatin1String("GetLayout")) {
        // The host is fetching the layout: it takes the current one with this answer.
        if (arguments.value(0).toInt() == 0 || !hasMenu_) refreshMenu(false);
        const int parent = arguments.value(0).toInt();
        // An id the current menu doesn't have is refused with InvalidArgs.
        if (!hasEntry(parent))
            return fail(connection, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        return reply(connection, message, {revision_, QVariant::fromValue(layout(parent))});
    }
    if (member == QLatin1String("GetGroupProperties")) {
        // Builds the menu if none exists so ids resolve; unknown ids are left out of the answer,
        // not refused.
        if (!hasMenu_) refreshMenu();
        QList<TrayMenuItemProperties> found;
        for (int entryID : qdbus_cast<QList<int>>(arguments.value(0)))
            if (hasEntry(entryID)) found.push_back({entryID, entryProperties(entryID)});
        return reply(connection, message, {QVariant::fromValue(found)});
    }
    if (member == QLatin1String("GetProperty")) {
        const int entryID = arguments.value(0).toInt();
        // An unknown id gives an empty map, so it is refused the same way as an unknown property.
        const QVariantMap properties = hasEntry(entryID) ? entryProperties(entryID) : QVariantMap{};
        const auto found = properties.find(arguments.value(1).toString());
        if (found == properties.end())
            return fail(connection, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        return reply(connection, message, {QVariant::fromValue(QDBusVariant(*found))});
    }
    if (member == QLatin1String("AboutToShow")) {
        // Only the root records the pointer and refreshes; && keeps other ids from refreshing.
        // True tells the host to fetch the layout again.
        if (arguments.value(0).toInt() == 0) menuOpening();
        return reply(connection, message, {arguments.value(0).toInt() == 0 && refreshMenu()});
    }
    if (member == QLatin1String("AboutToShowGroup")) {
        QList<int> updates;
        // The updates list holds 0 only when the root was asked for and its menu changed; idErrors
        // is always empty.
        const bool root = qdbus_cast<QList<int>>(arguments.value(0)).contains(0);
        if (root) menuOpening();
        if (root && refreshMenu()) updates.push_back(0);
        return reply(connection, message, {QVariant::fromValue(updates), QVariant::fromValue(QList<int>{})});
    }
    if (member == QLatin1String("Event")) {
        // Replied to before the entry runs: its handler may open windows or end the program.
        reply(connection, message, {});
        run(arguments.value(0).toInt(), arguments.value(1).toString());
        return true;
    }
    if (member == QLatin1String("EventGroup")) {
        std::vector<std::pair<int, QString>> events;
        // Each element is (id, event, data, timestamp); only id and event are kept. All are read
        // before the reply, and run after it for the same reason as Event.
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
        // Run in the order the host sent them.
        for (const auto& [entryID, event] : events)
            run(entryID, event);
        return true;
    }
    return false;
}

// Called for the root from AboutToShow, AboutToShowGroup and an "opened" event; each call
// overwrites clickedAt.
void QtStatusNotifierItems::Item::menuOpening() {
    // A host opens an item's menu on a click on the item, and says so before it shows the menu:
    // the pointer is on the item now, and will be on an entry when one is chosen.
    const QPoint pointer = QCursor::pos();
    clickedAt = Point{double(pointer.x()), double(pointer.y())};
}

void QtStatusNotifierItems::Item::run(int entryID, const QString& event) {
    // An "opened" event at the root also marks where the item is.
    if (entryID == 0 && event == QLatin1String("opened")) menuOpening();
    // Only "clicked" on an existing non-root id runs anything.
    if (event != QLatin1String("clicked") || entryID <= 0 || !hasEntry(entryID)) return;
    // A copy: the handler may replace the menu.
    const MenuEntry entry = menu_.entries[*positionOf(entryID)];
    // A separator gives a null pointer, and a disabled entry does nothing.
    if (const auto* item = std::get_if<ClosureMenuItem>(&entry); item && item->isEnabled) item->run();
}

}  // namespace varnel
