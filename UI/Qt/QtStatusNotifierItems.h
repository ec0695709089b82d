#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/MenuBar/ClosureMenuItem.h"
#include "UI/MenuBar/StatusBarModel.h"

class QDBusServiceWatcher;

namespace varnel {

/// A picture of a status item as a StatusNotifierItem host receives it: its size in pixels and the
/// pixels as ARGB32 in network byte order with straight alpha (`qUnpremultiply`), row by row.
struct TrayPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
    friend bool operator==(const TrayPixmap&, const TrayPixmap&) = default;
};

/// The status items as StatusNotifierItems in the desktop's panel.
///
/// While `org.kde.StatusNotifierWatcher` is on the bus and says a host is registered, each own item
/// of the model is one StatusNotifierItem: a connection of its own owning
/// "org.kde.StatusNotifierItem-<pid>-<n>", with the item at "/StatusNotifierItem" and its menu
/// (`com.canonical.dbusmenu`) at "/StatusNotifierItem/Menu". The items are registered with the
/// watcher in the model's order, right to left (the order in which they are made), since the host
/// owns the order in a tray. `IconPixmap` is the item's picture
/// at its true width and the scale of its layers (no bitmap is scaled); `Title` and `Id` name the
/// item by its autosave name, `ToolTip` (escaped, hosts read it as markup) and `XAyatanaLabel` carry its
/// accessibility label.
///
/// `update` sends `NewIcon` for an item only when its picture differs from the one last offered,
/// and `NewToolTip`/`XAyatanaNewLabel` only when its label did; nothing is sent for an unchanged
/// item. A host's `Activate(x, y)` is a left click, `SecondaryActivate` and `ContextMenu` a right
/// click, delivered with the point the host named. The menu's layout is asked of `menuOf` when the
/// host is about to show it; choosing an entry runs its handler.
///
/// Main thread only.
class QtStatusNotifierItems final : public QObject {
    Q_OBJECT
public:
    /// Watches for the watcher on the bus at `busAddress` (empty: the session bus); waits up to 2 s
    /// for its first answer, so that the items start in their place.
    explicit QtStatusNotifierItems(std::string busAddress = {});
    ~QtStatusNotifierItems() override;

    /// True while a watcher is on the bus and says a status notifier host is registered.
    bool isHosted() const noexcept { return hosted_; }
    /// Called after `isHosted` changed.
    std::function<void()> onHostChange;
    /// A click on an item in the panel: the item, the click (its x in the item's button
    /// coordinates) and the screen point the host named.
    std::function<void(StatusItemID, const StatusClick&, Point)> onClick;
    /// The status item menu of an item, asked when the host is about to show it (none: empty).
    std::function<std::optional<MenuModel>(StatusItemID)> menuOf;

    /// Exports the model's own items while hosted: registers new ones in order, sends the signals
    /// of changed pictures and labels, withdraws removed ones. Nothing while not hosted.
    void update(const StatusBarModel& model);
    /// Withdraws every exported item from the bus.
    void withdraw();

    /// The picture of `item` at its true width (`width` points) and the largest scale of its
    /// layers: the highlight, then the layers centred in their frames, each at its own size.
    static TrayPixmap pixmap(const StatusBarModel::Item& item, double width);
    /// The heights in pixels at which an item is offered, for the sizes panels ask for.
    static constexpr std::array<int, 4> pictureHeights{22, 24, 32, 48};
    /// The pictures of `item` the host is offered: one per `pictureHeights`, each layer drawn anew by
    /// its painter at that height's scale; `pixmap` alone when a layer with contents has no painter.
    static QList<TrayPixmap> pixmaps(const StatusBarModel::Item& item, double width);

    /// The bus name of an exported item; empty when it is not exported.
    std::string busName(StatusItemID item) const;
    /// The ids of the exported items in the order they were registered.
    std::vector<StatusItemID> exported() const;
    /// Signals sent on behalf of the items since creation.
    int signalsSent() const noexcept { return signals_; }

private Q_SLOTS:
    void hostsChanged();

private:
    class Item;
    void watcherAppeared();
    void setHosted(bool hosted);
    void registerItem(const Item& item);

    QString address_;
    QDBusConnection bus_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::map<StatusItemID, std::unique_ptr<Item>> items_;
    std::vector<StatusItemID> registered_;
    bool hosted_ = false;
    int signals_ = 0;

    friend class Item;
};

}  // namespace varnel
