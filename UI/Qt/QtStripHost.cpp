#include "UI/Qt/QtStripHost.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Foundation/Diagnostics.h"
#include "UI/MenuBar/StripRoom.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtStatusNotifierItems.h"
#include "UI/Qt/X11DockWatch.h"
#include "UI/Qt/X11WindowProperties.h"

namespace varnel {

namespace {

// The primary screen in points of `scale` pixels.
StatusBarScreen primaryScreen(double scale) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return StatusBarScreen{{0, 0, 1280 / scale, 800 / scale}, std::nullopt, std::nullopt};
    const QRect g = screen->geometry();
    return StatusBarScreen{
        {g.x() / scale, g.y() / scale, g.width() / scale, g.height() / scale}, std::nullopt, std::nullopt};
}

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() : 96;
}

Rect scaled(Rect rect, double scale) {
    return {rect.x * scale, rect.y * scale, rect.width * scale, rect.height * scale};
}

}  // namespace

class QtStripHost::Window final : public QWidget {
public:
    explicit Window(QtStripHost& host)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), host_(host) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The role names the window for the desktop and for outside drivers (WM_WINDOW_ROLE).
        setObjectName(QStringLiteral("VarnelStrip"));
        setWindowRole(QStringLiteral("VarnelStrip"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor bar = QColor::fromRgba(StatusBarModel::barColor(host_.bar_.dark()));
        const Bitmap& strip = host_.picture_.bitmap;
        const double ratio = devicePixelRatioF();
        if (strip.isEmpty()) {
            painter.fillRect(rect(), bar);
            return;
        }
        // One colour across the strip: left of the items' area the window shows the bar colour.
        const QRectF shown(width() - strip.width() / ratio, 0, strip.width() / ratio, strip.height() / ratio);
        if (shown.left() > 0) painter.fillRect(QRectF(0, 0, shown.left(), height()), bar);
        if (shown.bottom() < height()) painter.fillRect(QRectF(0, shown.bottom(), width(), height()), bar);
        // The picture is opaque and drawn at the window's scale: its rows are copied.
        QImage image(strip.bytes(), strip.width(), strip.height(), strip.bytesPerRow(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(shown.topLeft(), image);
    }

    void mousePressEvent(QMouseEvent* event) override {
        const bool right = event->button() == Qt::RightButton;
        const bool control = event->modifiers().testFlag(Qt::ControlModifier);
        const auto hit = itemAt(event->position().x());
        if (!hit) return;
        if (control && !right) {
            // Either a reordering drag or, released without moving, a Control-click.
            dragging_ = hit->first;
            dragged_ = false;
            pressX_ = hit->second;
            return;
        }
        host_.bar_.click(hit->first, StatusClick{right ? StatusClickButton::right : StatusClickButton::left,
                                                 hit->second, control});
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) return;
        const double x = event->position().x() / host_.scale_ + host_.bar_.screens().front().frame.x;
        // The place the pointer is over, counted from the right among all items.
        const auto& order = host_.bar_.order();
        std::size_t position = order.size() - 1;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::optional<Rect> frame = host_.bar_.screenFrame(order[i]);
            if (frame && x >= frame->x) {
                position = i;
                break;
            }
        }
        const auto current = std::find(order.begin(), order.end(), *dragging_);
        if (current == order.end()) return;
        if (static_cast<std::size_t>(current - order.begin()) == position) return;
        dragged_ = true;
        host_.bar_.dragItem(*dragging_, position);
        host_.changed();
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        if (!dragging_) return;
        const StatusItemID item = *std::exchange(dragging_, std::nullopt);
        if (dragged_) {
            host_.bar_.endDrag(item);
            host_.changed();
        } else {
            host_.bar_.click(item, StatusClick{StatusClickButton::left, pressX_, true});
        }
    }

private:
    // The item under the window's x and the x in its button.
    std::optional<std::pair<StatusItemID, double>> itemAt(double windowX) const {
        const double x = windowX / host_.scale_ + host_.bar_.screens().front().frame.x;
        for (StatusItemID id : host_.bar_.order()) {
            const std::optional<Rect> frame = host_.bar_.screenFrame(id);
            if (!frame || x < frame->x || x >= frame->maxX()) continue;
            if (host_.bar_.item(id)->isOther) return std::nullopt;
            return std::pair{id, x - frame->x};
        }
        return std::nullopt;
    }

    std::optional<StatusItemID> dragging_;
    bool dragged_ = false;
    double pressX_ = 0;

    QtStripHost& host_;
};

QtStripHost::QtStripHost(std::string snapshotFile, std::optional<Tray> tray)
    : bar_(primaryScreen(panelScale(logicalDpi()))),
      context_(std::make_unique<QObject>()),
      snapshotFile_(std::move(snapshotFile)) {
    window_ = std::make_unique<Window>(*this);
    followScreen();
    if (auto* app = qGuiApp) {
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, context_.get(),
                         [this] { followScreen(); });
    }
    if (tray) {
        tray_ = std::make_unique<QtStatusNotifierItems>(tray->busAddress);
        tray_->onHostChange = [this] { place(); };
        tray_->onPanelChange = [this] { place(); };
        tray_->onClick = [this](StatusItemID item, const StatusClick& click, Point point) {
            trayClicks_[item] = point;
            bar_.click(item, click);
        };
        tray_->onModulePress = [this](StatusItemID item, std::size_t module, Point point) {
            trayClicks_[item] = point;
            bar_.pressAccessibilityChild(item, module);
        };
    }
    place();
    // The strip follows the docks as the desktop tells of their changes.
    if (X11DockWatch* docks = X11DockWatch::instance())
        docks->listen(
            context_.get(),
            [this] {
                if (window_->isVisible() && room() != room_) followScreen();
            },
            nullptr);
    if (!snapshotFile_.empty()) {
        QObject::connect(&snapshotTimer_, &QTimer::timeout, context_.get(),
                         [this] { saveSnapshot(snapshotFile_); });
        snapshotTimer_.start(5000);
    }
}

QtStripHost::~QtStripHost() = default;

double QtStripHost::panelScale(double logicalDpi) { return std::max(1.0, logicalDpi / 64); }

Rect QtStripHost::room() const {
    const QScreen* shown = QGuiApplication::primaryScreen();
    const double ratio = shown != nullptr ? shown->devicePixelRatio() : 1;
    const Rect screen = scaled(primaryScreen(scale_).frame, scale_);
    const double height = std::lround(StatusBarPlacement{}.height * scale_);
    // Other docks are in device pixels; the strip keeps below or beside them.
    std::vector<Rect> docks;
    const auto add = [&](const QRect& area) {
        docks.push_back({area.x() / ratio, area.y() / ratio, area.width() / ratio, area.height() / ratio});
    };
    if (const X11DockWatch* watch = X11DockWatch::instance())
        for (const X11DockWatch::Dock& dock : watch->docks()) {
            add(dock.area);
            for (const QRect& reserved : dock.reserved)
                add(reserved);
        }
    const Rect free = stripRoom(screen, docks, height);
    return {std::round(free.x), std::round(free.y), std::round(free.width), height};
}

void QtStripHost::followScreen() {
    scale_ = panelScale(logicalDpi());
    const Rect screen = scaled(primaryScreen(scale_).frame, scale_);
    const Rect strip = room();
    room_ = strip;
    // The model's screen is the part below the docks along the top: the items' frames on screen are
    // where the strip shows them.
    bar_.setScreen(
        StatusBarScreen{scaled(Rect{strip.x, strip.y, strip.width, screen.maxY() - strip.y}, 1 / scale_),
                        std::nullopt, std::nullopt});
    window_->setGeometry(int(strip.x), int(strip.y), int(strip.width), int(strip.height));
    // Without a status notifier host the strip is a dock of the desktop; its strut reaches from the
    // screen's top edge to its bottom, in device pixels.
    const QScreen* shown = QGuiApplication::primaryScreen();
    const double ratio = shown != nullptr ? shown->devicePixelRatio() : 1;
    X11WindowProperties::setType(*window_, X11WindowProperties::WindowType::dock);
    X11WindowProperties::skipTaskbarAndPager(*window_);
    X11WindowProperties::showOnEveryDesktop(*window_);
    X11WindowProperties::reserveTop(*window_, static_cast<int>(std::lround(strip.maxY() * ratio)),
                                    static_cast<int>(std::lround(strip.x * ratio)),
                                    static_cast<int>(std::lround(strip.maxX() * ratio)) - 1);
    if (window_->isVisible()) X11WindowProperties::moveTo(*window_, QPoint(int(strip.x), int(strip.y)));
    changed();
}

bool QtStripHost::isInTray() const { return tray_ && tray_->isHosted() && tray_->showsLegibly(); }

std::optional<std::string> QtStripHost::trayRefusal() const {
    if (!tray_ || !tray_->isHosted() || tray_->showsLegibly()) return std::nullopt;
    std::string refusal = "the panel's status tray shows items in boxes of " +
                          std::to_string(tray_->box().value_or(0)) + " px, too small for a legible figure";
    if (const std::optional<TrayPicture::TrayRemedy> remedy = tray_->remedy()) {
        using Setting = TrayPicture::TrayRemedy::Setting;
        refusal += remedy->setting == Setting::rowSize         ? " (a panel row size of "
                   : remedy->setting == Setting::panelIconSize ? " (a panel icon size of "
                                                               : " (a tray icon size of ";
        refusal += std::to_string(remedy->atLeast) + " px or more";
        if (remedy->rowAtLeast > 0)
            refusal += " with a panel row size of " + std::to_string(remedy->rowAtLeast) + " px or more";
        refusal += " brings them back)";
    }
    return refusal;
}

void QtStripHost::readPanelSettings() {
    if (tray_) tray_->readHostSettings();
}

std::optional<TrayPicture::TrayRemedy> QtStripHost::trayRemedy() const {
    return trayRefusal() ? tray_->remedy() : std::nullopt;
}

std::optional<PanelSquare> QtStripHost::traySquare() const {
    if (!isInTray() || !tray_->squeezes()) return std::nullopt;
    const QRgb background =
        tray_->panelBackground().value_or(QGuiApplication::palette().color(QPalette::Window).rgb());
    return PanelSquare{tray_->box().value_or(QtStatusNotifierItems::smallestLegibleBox), background};
}

void QtStripHost::place() {
    applyDark();
    if (std::optional<std::string> refusal = trayRefusal(); refusal != reportedRefusal_) {
        reportedRefusal_ = std::move(refusal);
        if (onTrayRefusal) onTrayRefusal(reportedRefusal_);
    }
    if (std::optional<PanelSquare> square = traySquare(); square != reportedSquare_) {
        reportedSquare_ = square;
        if (onTraySquare) onTraySquare(reportedSquare_);
    }
    if (isInTray()) {
        window_->hide();
        tray_->update(bar_);
        return;
    }
    trayClicks_.clear();
    // A host that can't show the items legibly gets none of them: they are in the strip, said once.
    if (tray_ && !tray_->exported().empty()) tray_->withdraw();
    if (const std::optional<std::string> refusal = trayRefusal(); refusal && *refusal != toldRefusal_) {
        toldRefusal_ = *refusal;
        writeDiagnostic(2, "status items: " + *refusal + "; they are in the program's own strip");
    }
    // A window manager forgets a withdrawn window's desktop and states: they are set again.
    if (!window_->isVisible()) followScreen();
    window_->show();
    changed();
}

void QtStripHost::setTrayMenus(std::function<std::optional<MenuModel>(StatusItemID)> menuOf) {
    if (tray_) tray_->menuOf = std::move(menuOf);
}

std::vector<StatusBarScreen> QtStripHost::screens() const {
    std::vector<StatusBarScreen> all = bar_.screens();
    for (StatusBarScreen& screen : all) {
        screen.frame = scaled(screen.frame, scale_);
        if (screen.notchMinX) *screen.notchMinX *= scale_;
        if (screen.notchMaxX) *screen.notchMaxX *= scale_;
    }
    return all;
}

std::optional<Rect> QtStripHost::screenFrame(StatusItemID item) const {
    if (!isInTray()) {
        const std::optional<Rect> frame = bar_.screenFrame(item);
        return frame ? std::optional(scaled(*frame, scale_)) : std::nullopt;
    }
    const auto clicked = trayClicks_.find(item);
    if (clicked == trayClicks_.end() || bar_.item(item) == nullptr) return std::nullopt;
    const Point point = clicked->second;
    // The item's box in the panel, centred on the click: the panel tells no more of its place. A
    // combined item's modules are not side by side there, so a dropdown hangs from the box itself.
    const double width = tray_->box().value_or(StatusBarHost::barHeight);
    // Below the point; a point in a panel at the top of the screen hangs the frame below the panel,
    // one in a panel at the bottom stands it on the panel's top edge (the dropdown opens above it).
    if (const QScreen* screen = QGuiApplication::screenAt(QPoint(int(point.x), int(point.y)))) {
        const QRect usable = screen->availableGeometry();
        if (point.y < usable.top()) return Rect{point.x - width / 2, point.y, width, usable.top() - point.y};
        const double panelTop = usable.bottom() + 1;
        if (point.y >= panelTop) return Rect{point.x - width / 2, panelTop, width, point.y - panelTop};
    }
    return Rect{point.x - width / 2, point.y, width, 0};
}

void QtStripHost::setDark(bool dark) {
    stripDark_ = dark;
    // The strip's menus open in the dropdowns' appearance.
    setAppearance(window_.get(), dark ? AppearanceVariant::dark : AppearanceVariant::light);
    // A desktop's appearance changed: its panel may have changed colour with it.
    if (tray_) tray_->panelMayHaveChanged();
    applyDark();
}

void QtStripHost::setFollowsPanel(bool follows) {
    followsPanel_ = follows;
    applyDark();
}

void QtStripHost::applyDark() {
    // In the panel the items' ink follows the panel's background, never the dropdowns' appearance;
    // the strip below a panel follows the panel where the appearance is the desktop's.
    bool dark = stripDark_;
    if (isInTray() || (followsPanel_ && tray_ && tray_->isHosted()))
        if (const std::optional<QRgb> background = tray_->panelBackground())
            dark = QtStatusNotifierItems::inkOn(*background) == qRgb(255, 255, 255);
    if (dark == bar_.dark()) return;
    bar_.setDark(dark);
    changed();
}

QWidget& QtStripHost::window() { return *window_; }

bool QtStripHost::saveSnapshot(const std::string& file) {
    return window_->grab().save(QString::fromStdString(file), "PNG");
}

void QtStripHost::changed() {
    if (bar_.batchDepth() != 0) return;
    if (isInTray()) {
        tray_->update(bar_);
        return;
    }
    redraw();
    publishItems();
}

void QtStripHost::redraw() {
    const double ratio = window_->devicePixelRatioF();
    const int before = picture_.bitmap.width();
    const std::optional<Rect> part = bar_.composeChanged(picture_, scale_ * ratio);
    if (!part) return;
    const int width = picture_.bitmap.width();
    if (width != before || part->width >= width) {
        window_->update();
        return;
    }
    // The items redrawn, in the window's coordinates (the picture stands at its right edge), a
    // pixel wider on each side for the rounding.
    const double left = window_->width() - width / ratio;
    const int x = static_cast<int>(std::floor(left + part->x / ratio)) - 1;
    window_->update(QRect(x, 0, static_cast<int>(std::ceil(part->width / ratio)) + 2, window_->height()));
}

void QtStripHost::publishItems() {
    // The frames placed once for all items, and the text built in a kept buffer: publishing costs
    // the same whatever the number of items, and an unchanged text is not written again.
    const std::vector<std::optional<Rect>> frames = bar_.screenFrames();
    std::string& text = publishing_;
    text.clear();
    for (std::size_t i = 0; i < bar_.order().size() && i < frames.size(); ++i) {
        const StatusItemID id = bar_.order()[i];
        const StatusBarModel::Item* item = bar_.item(id);
        const std::optional<Rect>& frame = frames[i];
        if (item == nullptr || item->isOther || !frame) continue;
        if (!text.empty()) text += ';';
        if (item->autosaveName)
            text += *item->autosaveName;
        else
            text += std::to_string(id);
        text += ' ';
        text += std::to_string(std::lround(frame->x * scale_));
        text += ' ';
        text += std::to_string(std::lround(frame->width * scale_));
    }
    if (published_ && *published_ == text) return;
    X11WindowProperties::setText(*window_, itemsProperty, text);
    published_ = text;
}

StatusItemID QtStripHost::createItem(double length) {
    const StatusItemID id = bar_.createItem(length);
    changed();
    return id;
}
void QtStripHost::setAutosaveName(StatusItemID item, const std::optional<std::string>& name) {
    bar_.setAutosaveName(item, name);
    changed();
}

void QtStripHost::setPositions(Defaults* positions) {
    bar_.setPositions(positions);
    changed();
}

void QtStripHost::removeItem(StatusItemID item) {
    bar_.removeItem(item);
    changed();
}
void QtStripHost::setLength(StatusItemID item, double length) {
    bar_.setLength(item, length);
    changed();
}
void QtStripHost::setLayerCount(StatusItemID item, std::size_t count) {
    bar_.setLayerCount(item, count);
    changed();
}
void QtStripHost::setLayerGeometry(StatusItemID item, std::size_t layer, Rect frame, double scale) {
    bar_.setLayerGeometry(item, layer, frame, scale);
    changed();
}
void QtStripHost::setLayerContents(StatusItemID item, std::size_t layer, const Bitmap* image) {
    bar_.setLayerContents(item, layer, image);
    changed();
}
void QtStripHost::setHighlight(StatusItemID item, const StatusItemHighlight& highlight) {
    bar_.setHighlight(item, highlight);
    changed();
}
void QtStripHost::setAccessibilityLabel(StatusItemID item, const std::string& label) {
    bar_.setAccessibilityLabel(item, label);
}
void QtStripHost::setFigure(StatusItemID item, const std::string& figure, std::string_view mark) {
    bar_.setFigure(item, figure, mark);
}
void QtStripHost::setAccessibilityChildren(StatusItemID item,
                                           std::vector<StatusAccessibilityChild> children) {
    bar_.setAccessibilityChildren(item, std::move(children));
}
void QtStripHost::updateAccessibilityChild(StatusItemID item, std::size_t index, const std::string& label,
                                           Rect frame) {
    bar_.updateAccessibilityChild(item, index, label, frame);
}
void QtStripHost::setAppearanceHandler(StatusItemID item, std::function<void()> handler) {
    bar_.setAppearanceHandler(item, std::move(handler));
}
void QtStripHost::setClickHandler(StatusItemID item, std::function<void(const StatusClick&)> handler) {
    bar_.setClickHandler(item, std::move(handler));
}
void QtStripHost::beginBatch() { bar_.beginBatch(); }
void QtStripHost::commit() {
    bar_.commit();
    changed();
}

}  // namespace varnel
