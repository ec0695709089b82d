#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/MenuBar/ClosureMenuItem.h"
#include "UI/MenuBar/StatusBarModel.h"
#include "UI/MenuBar/TrayPicture.h"

class QDBusServiceWatcher;

namespace varnel {

/// A picture of a status item as a StatusNotifierItem host receives it: its size in pixels and the
/// pixels as ARGB32 in network byte order with straight alpha (`qUnpremultiply`), row by row.
struct TrayPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
    /// The picture as a straight-alpha ARGB32 image.
    QImage image() const;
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
/// item by its autosave name, `ToolTip` (its title, which hosts show as plain text) and
/// `XAyatanaLabel` carry its accessibility label.
///
/// Xfce's status tray loses an item now and then when several are registered at once: each new item
/// rewrites the tray's list of known items through Xfconf, and a write that overtakes another leaves
/// the item out of the list, which the tray then never lays out. With that tray the items are
/// registered one at a time: the next once the tray has read the last one's properties and half a
/// second has passed (2 s at most when it reads nothing).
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
    /// A module of an item that shows several chosen from the item's menu (the module's place among
    /// the item's accessibility children): opens that module's dropdown, hanging from the point.
    std::function<void(StatusItemID, std::size_t, Point)> onModulePress;
    /// The status item menu of an item, asked when the host is about to show it (none: empty); an
    /// item of several modules has an entry for each module above it, named as its label up to
    /// its first figure.
    std::function<std::optional<MenuModel>(StatusItemID)> menuOf;

    /// Exports the model's own items while hosted: registers new ones in order, sends the signals
    /// of changed pictures and labels, withdraws removed ones. When the model's order of the
    /// exported items changed, a host that keeps no order of its own (all but Xfce's tray) gets them
    /// all anew, registered in the new order. Nothing while not hosted.
    void update(const StatusBarModel& model);
    /// Withdraws every exported item from the bus.
    void withdraw();

    /// The picture of `item` at its true width (`width` points) and the largest scale of its
    /// layers: the highlight, then the layers centred in their frames, each at its own size.
    static TrayPixmap pixmap(const StatusBarModel::Item& item, double width);
    /// The heights in pixels at which an item is offered, for the sizes panels ask for.
    static constexpr std::array<int, 4> pictureHeights{22, 24, 32, 48};
    /// The sides in pixels of the square pictures offered to a host that fits every picture into a
    /// square box of its icon size, where the box's side is not known; where it is, the one picture
    /// offered has the box's side.
    static constexpr std::array<int, 8> squareSides{16, 18, 20, 22, 24, 32, 48, 64};
    /// The square picture of `item` with `side` pixels for a host whose box has `box` pixels (0: the
    /// picture's own side): its figure (`Item::figure`, its unit left out where the whole text would
    /// be small) as large as the box allows under its module's mark (`Item::mark`, where the box
    /// holds both legibly), in `ink`, laid out for the box so that it looks the same scaled into it;
    /// without a figure, the item's own picture scaled into the box.
    static TrayPixmap squarePicture(const StatusBarModel::Item& item, double width, int side, QRgb ink,
                                    int box = 0);
    /// The ink that contrasts most with `background`: black or white.
    static QRgb inkOn(QRgb background);
    /// The contrast ratio of two colours (1 … 21), by their relative luminance.
    static double contrast(QRgb a, QRgb b);

    /// Whether the host fits every picture into a square box; decided when the host appears (Xfce's
    /// status tray does, with square items or without; hosts that show the pictures at full width
    /// don't).
    bool squeezes() const noexcept { return squeezes_; }
    /// The side of the host's square box in pixels, where it squeezes and says it.
    std::optional<int> box() const noexcept { return box_; }
    /// The setting of the host's tray to change for boxes of `smallestLegibleBox`, where they are
    /// smaller and it tells its settings.
    std::optional<TrayPicture::TrayRemedy> remedy() const noexcept { return remedy_; }
    /// The smallest box in which a figure stands legibly (its glyphs 9 px tall).
    static constexpr int smallestLegibleBox = TrayPicture::smallestLegibleBox;
    /// Whether the host shows the items legibly: at full width, or in boxes of at least
    /// `smallestLegibleBox` pixels. Where it squeezes, each item is offered what stays legible
    /// drawn into the box (`TrayPicture::trayShown`): its own picture, else a square one.
    bool showsLegibly() const noexcept { return !squeezes_ || !box_ || *box_ >= smallestLegibleBox; }
    /// Tells the items that the host does (or does not) fit pictures into squares, replacing what
    /// was found out from the host; for tests and for hosts found out otherwise.
    void setSqueezes(bool squeezes);
    /// Whether new items are registered one at a time (Xfce's status tray; see above).
    bool pacesRegistrations() const noexcept { return paces_; }
    /// Sets `pacesRegistrations`, replacing what was found out from the host; for tests.
    void setPacesRegistrations(bool paces);
    /// The panel's background where the items stand, when known: the most common colour of the
    /// panel's own window (the dock of the process that hosts the items, else the largest dock; the
    /// screen's reserved edge where there is no dock), read when the items are first shown, then
    /// shortly after each `panelMayHaveChanged` and once a minute.
    std::optional<QRgb> panelBackground() const noexcept { return panelBackground_; }
    /// Something that can change the panel's colour happened (a dock was configured, mapped, exposed
    /// or had a property changed, the work area or the appearance changed, the host's settings
    /// changed): the colour is read again within a second, twice, while items are shown squeezed.
    void panelMayHaveChanged();
    /// Sets the panel's background (tests, and a host that tells it); the square pictures' ink follows.
    void setPanelBackground(std::optional<QRgb> background);
    /// Reads the host's settings again, as when they change: its box and the setting that brings
    /// too small boxes to a legible size (`remedy`) follow them.
    void readHostSettings();
    /// Called after the panel's background, its box or the setting that brings its box to a legible
    /// size changed.
    std::function<void()> onPanelChange;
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
    void hostSettingsChanged();

private:
    class Item;
    void watcherAppeared();
    // Finds out whether the host that owns the watcher fits pictures into squares.
    void probeHost();
    // Reads the panel's background again unless it was read less than a second ago.
    void readPanel();
    void setHosted(bool hosted);
    void registerItem(Item& item);
    // Registers the items waiting their turn: all of them, or the first when registrations are paced.
    void registerWaiting();
    // The host read the properties of `item`: a paced registration waiting on it goes on shortly.
    void propertiesRead(StatusItemID item);

    QString address_;
    QDBusConnection bus_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::map<StatusItemID, std::unique_ptr<Item>> items_;
    std::vector<StatusItemID> registered_;
    // Exported items not registered yet, in order; the one registered last whose read is awaited.
    std::deque<StatusItemID> waiting_;
    std::optional<StatusItemID> awaitingRead_;
    bool readSeen_ = false;
    QTimer pacingTimer_;
    bool paces_ = false;
    bool pacesGiven_ = false;
    bool hosted_ = false;
    bool squeezes_ = false;
    bool squeezesGiven_ = false;
    std::optional<int> box_;
    std::optional<TrayPicture::TrayRemedy> remedy_;
    // The process that owns the watcher (the host, or its tray's process), and its parent.
    std::optional<unsigned> hostPid_;
    std::optional<unsigned> hostParent_;
    // What the items show in the host's boxes, said once per box: the line of the last update and its
    // box, the box last told, and whether a telling waits for the items to show their figures.
    std::string shownLine_;
    std::optional<int> shownBox_;
    std::optional<int> toldBox_;
    bool tellsShown_ = false;
    std::optional<QRgb> panelBackground_;
    bool backgroundGiven_ = false;
    std::optional<std::chrono::steady_clock::time_point> panelRead_;
    QTimer panelTimer_;
    // Reads the colour shortly after a sign of change, `panelLooks_` times.
    QTimer panelSoon_;
    int panelLooks_ = 0;
    int signals_ = 0;

    friend class Item;
};

}  // namespace varnel
