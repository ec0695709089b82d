#include "UI/Qt/QtStatusNotifierItems.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "Foundation/Diagnostics.h"

#include "UI/Qt/QtStatusNotifierItem.h"
#include "UI/Qt/X11DockWatch.h"

namespace varnel {

using namespace StatusNotifierBus;

namespace {

// Bus names differ between every set of items of the process.
std::atomic<int> itemCount{0};

bool sameLayers(const std::vector<StatusBarModel::Layer>& a, const std::vector<StatusBarModel::Layer>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.frame == y.frame && x.scale == y.scale && x.contents == y.contents;
    });
}

}  // namespace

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
    // panel turned light): the ink follows it without waiting for a figure to change. The colour is
    // read again when something that can change it happened (see `panelMayHaveChanged`), and once a
    // minute in case a panel changed without a sign.
    panelTimer_.setInterval(std::chrono::minutes(1));
    QObject::connect(&panelTimer_, &QTimer::timeout, this, [this] {
        panelRead_.reset();
        readPanel();
    });
    panelSoon_.setSingleShot(true);
    QObject::connect(&panelSoon_, &QTimer::timeout, this, [this] {
        panelRead_.reset();
        readPanel();
        // Once more a little later: a panel may paint its new colour a moment after the sign.
        if (--panelLooks_ > 0) panelSoon_.start(std::chrono::milliseconds(700));
    });
    if (X11DockWatch* docks = X11DockWatch::instance())
        docks->listen(this, nullptr, [this] { panelMayHaveChanged(); });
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

void QtStatusNotifierItems::setHosted(bool hosted) {
    if (hosted == hosted_) return;
    hosted_ = hosted;
    if (hosted) {
        probeHost();
        panelTimer_.start();
    } else {
        panelTimer_.stop();
        panelSoon_.stop();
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

namespace {

// How long the items show in a new box before what they show is told: past the first figures.
constexpr std::chrono::milliseconds shownSettling{5000};

}  // namespace

void QtStatusNotifierItems::update(const StatusBarModel& model) {
    if (!hosted_) return;
    if (!panelRead_) readPanel();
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
    // What the items show in the host's boxes, said once per change.
    struct {
        int items = 0;
        int squares = 0;
        double least = std::numeric_limits<double>::infinity();
        double most = 0;
    } shown;
    // A host that places items in the order they come takes them anew when the order changes (a
    // module moved on the Menu Bar page); Xfce's tray keeps its own order, which registering anew
    // would not change.
    if (!paces_) {
        std::vector<StatusItemID> wanted;
        for (const StatusItemID id : order)
            if (std::find(registered_.begin(), registered_.end(), id) != registered_.end())
                wanted.push_back(id);
        if (wanted != registered_) withdraw();
    }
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
        // Where the host fits pictures into a box of known side, the item's own picture goes there
        // only while its figures stay legible drawn into it; else a square picture of the box.
        const Size points{width, item->buttonHeight.value_or(StatusBarHost::barHeight)};
        const double largestScale = pictureHeights.back() / points.height;
        const bool square = squeezes_ && (!box_ || TrayPicture::trayShown(points, *box_, largestScale) !=
                                                       TrayPicture::TrayShown::ownPicture);
        if (squeezes_ && box_ && points.width > 0) {
            ++shown.items;
            shown.squares += square ? 1 : 0;
            const double drawn =
                TrayPicture::ownFigurePoints * TrayPicture::drawnScale(points, *box_, largestScale);
            shown.least = std::min(shown.least, drawn);
            shown.most = std::max(shown.most, drawn);
        }
        if (fresh || width != entry->width || item->buttonHeight != entry->buttonHeight ||
            !(item->highlight == entry->highlight) || !sameLayers(item->layers, entry->layers) ||
            entry->squared != square ||
            (square && (entry->figure != item->figure || entry->mark != item->mark || entry->ink != ink ||
                        entry->box != box_))) {
            entry->width = width;
            entry->buttonHeight = item->buttonHeight;
            entry->highlight = item->highlight;
            entry->layers = item->layers;
            entry->squared = square;
            entry->figure = item->figure;
            entry->mark = item->mark;
            entry->ink = ink;
            entry->box = box_;
            QList<TrayPixmap> pictures;
            if (square && box_) {
                // Xfce's tray scales the largest picture offered into its box: one of the box's own
                // side is shown pixel for pixel.
                pictures.push_back(squarePicture(*item, width, *box_, ink, *box_));
            } else if (square) {
                for (const int side : squareSides)
                    pictures.push_back(squarePicture(*item, width, side, ink, side));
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
        std::vector<std::string> modules;
        // Each module by its name: its label up to its first figure ("CPU & GPU" of "CPU & GPU, CPU
        // 27 %", "Sensors" of "Sensors: …"). A menu whose entries change with the figures would be
        // laid out anew each time it opens, which a panel does only after it has shown it.
        for (const StatusAccessibilityChild& child : item->accessibilityChildren)
            modules.push_back(
                child.label.substr(0, std::min(child.label.find(", "), child.label.find(": "))));
        if (modules != entry->modules) {
            entry->modules = std::move(modules);
            // The panel hears of the new menu before it next shows it (it sizes a menu by the layout
            // it has); asked after this pass, since the menu comes from the items' owner.
            if (!fresh)
                QTimer::singleShot(0, this, [this, id = *at] {
                    if (const auto found = items_.find(id); found != items_.end())
                        found->second->refreshMenu();
                });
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
    if (shown.items == 0) return;
    const auto pixels = [](double value) { return std::to_string(std::lround(value)); };
    std::string line = "status items: the panel's status tray draws each picture into a box of " +
                       std::to_string(*box_) + "×" + std::to_string(*box_) +
                       " px, where the items' own pictures' figures " +
                       (shown.squares > 0 ? "would stand " : "stand ") +
                       (std::lround(shown.least) == std::lround(shown.most)
                            ? pixels(shown.most)
                            : pixels(shown.least) + "–" + pixels(shown.most)) +
                       " px tall: ";
    if (shown.squares == shown.items)
        line += "each shows its figure in a square picture of the box";
    else if (shown.squares == 0)
        line += "each shows its own picture";
    else
        line += std::to_string(shown.items - shown.squares) + " show their own pictures, " +
                std::to_string(shown.squares) + " their figures in square pictures of the box";
    shownLine_ = std::move(line);
    shownBox_ = box_;
    if (shownBox_ == toldBox_ || tellsShown_) return;
    // Said once per box, after the first figures: the items' first pictures, drawn before any
    // figure came, are narrower than the ones that follow and would be told otherwise a moment later.
    tellsShown_ = true;
    QTimer::singleShot(shownSettling, this, [this] {
        tellsShown_ = false;
        if (!shownBox_ || shownBox_ == toldBox_ || shownBox_ != box_) return;
        toldBox_ = shownBox_;
        writeDiagnostic(2, shownLine_);
    });
}

std::string QtStatusNotifierItems::busName(StatusItemID item) const {
    const auto found = items_.find(item);
    return found == items_.end() ? std::string() : found->second->service.toStdString();
}

std::vector<StatusItemID> QtStatusNotifierItems::exported() const { return registered_; }

}  // namespace varnel
