#include "App/Windows/PopoverController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "UI/Dropdown/PopoverSizing.h"
#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/PopoverPlaceholderContent.h"

namespace varnel {

namespace {

std::string wholeNumber(double value) { return std::to_string(static_cast<long long>(value)); }

std::string frameText(Rect frame) {
    return wholeNumber(frame.x) + "," + wholeNumber(frame.y) + " " + wholeNumber(frame.width) + "\u00d7" +
           wholeNumber(frame.height);
}

Rect geometryOf(const QWidget& window) {
    const QRect g = window.geometry();
    return {static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
            static_cast<double>(g.height())};
}

bool holds(const std::optional<std::vector<ModuleKind>>& switcher, ModuleKind kind) {
    return switcher && std::find(switcher->begin(), switcher->end(), kind) != switcher->end();
}

}  // namespace

void PopoverController::WindowDeleter::operator()(PopoverWindow* window) const {
    // The window may be the one whose close event is running now: let it finish first.
    window->onDidClose = nullptr;
    window->deleteLater();
}

PopoverController::PopoverController(PopoverDismissal& dismissal, const ScreenSource& screens,
                                     std::function<ContinuousInstant()> clock,
                                     PopoverContentMaker makeContent)
    : dismissal_(dismissal),
      screens_(screens),
      clock_(std::move(clock)),
      makeContent_(std::move(makeContent)) {
    if (!makeContent_)
        makeContent_ = [](const PopoverContentRequest& request) -> std::unique_ptr<DropdownContent> {
            return std::make_unique<PopoverPlaceholderContent>(request.kind, request.maxHeight,
                                                               request.switcher, request.showsSwitcherRow);
        };
}

PopoverController::~PopoverController() {
    life_.reset();
    if (popover_) {
        dismissal_.stop();
        popover_->hide();
    }
}

std::function<void()> PopoverController::guarded(std::function<void(PopoverController&)> body) {
    return [alive = std::weak_ptr<int>(life_), self = this, body = std::move(body)] {
        if (alive.lock()) body(*self);
    };
}

void PopoverController::toggle(ModuleKind kind, std::shared_ptr<PopoverButton> button,
                               std::optional<Rect> zoneRect, std::optional<std::vector<ModuleKind>> switcher,
                               bool showsSwitcherRow, ZoneFunction zone, const DashboardModel& model,
                               const VNActions& actions) {
    if (popover_ && popover_->isShown()) {
        if (openKind_ == kind) {
            close();
            return;
        }
        if (opened_ && opened_->button == button && holds(opened_->switcher, kind)) {
            switchTo(kind);
            return;
        }
        close();
    } else if (toggleGuard_.suppresses(kind, clock_())) {
        return;
    } else if (popover_) {
        // A dropdown that exists but is not shown is replaced without recording the guard.
        closeIfHidden();
    }
    open(kind, std::move(button), zoneRect, std::move(switcher), showsSwitcherRow, std::move(zone), model,
         actions);
}

void PopoverController::open(ModuleKind kind, std::shared_ptr<PopoverButton> button,
                             std::optional<Rect> zoneRect, std::optional<std::vector<ModuleKind>> switcher,
                             bool showsSwitcherRow, ZoneFunction zone, const DashboardModel& model,
                             const VNActions& actions) {
    std::unique_ptr<PopoverWindow, WindowDeleter> window(new PopoverWindow);
    // The end-to-end tests read how long the dropdown's frames take (VARNEL_FRAME_LOG); no log by
    // default.
    if (const char* frameLog = std::getenv("VARNEL_FRAME_LOG")) window->setFrameLog(frameLog);
    const PopoverWindow* identity = window.get();
    window->onDidClose = [alive = std::weak_ptr<int>(life_), self = this, identity] {
        if (alive.lock()) self->popoverDidClose(identity);
    };
    applyAppearance(*window, model.preferences.appearance());
    const double maxHeight = popoverMaxHeight(visibleHeightForButton(*button));
    opened_ =
        Opened{button, &model, actions, maxHeight, std::move(switcher), showsSwitcherRow, std::move(zone)};
    sidePanelAnchors_ = std::make_shared<SidePanelAnchors>();
    openKind_ = kind;
    popover_ = std::move(window);
    popover_->setContent(makeRoot(kind));
    setContentSize();
    // Later changes of the content's ideal height (rows, notices, process lists) resize the window
    // up to the maximum height; beyond it the content scrolls.
    popover_->onContentSizeChange = guarded([](PopoverController& self) {
        if (self.popover_ && self.opened_) self.setContentSize();
    });
    if (onChange) onChange(kind);
    if (!popover_) return;  // closed from inside onChange
    anchorRect_ = zoneRect ? inButton(*button, *zoneRect) : button->bounds();
    // Laid out and drawn from the figures the models hold now (the last ones read): the pass the
    // opening asked for fills in the new ones as every later pass does.
    popover_->layOutUnseen();
    show();
}

void PopoverController::layOutContent() {
    // Styles and fonts come with polishing, which a hidden window's widgets have not had yet.
    popover_->ensurePolished();
    for (QWidget* child : popover_->findChildren<QWidget*>())
        child->ensurePolished();
    // Each level of the content posts its parent's layout request only once its own is done, and a
    // new size of the content lays its cards out again at that size: rounds until nothing moves.
    constexpr int deepestNesting = 24;
    for (int level = 0; level < deepestNesting; ++level) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const Size before = popover_->contentSize();
        setContentSize();
        if (popover_->contentSize() == before && level > 0) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (popover_->contentSize() == before) break;
        }
    }
}

void PopoverController::show() {
    if (!popover_ || !opened_ || !anchorRect_) return;
    // Mapped in the shape its content has now: the first frame is the one that stays.
    layOutContent();
    popover_->showRelativeTo(globalRect(*anchorRect_));
    // An item in a desktop's panel is placed from the area the panel keeps for itself, which the
    // window manager may publish only after the click (a busy machine): the window follows it.
    for (QScreen* screen : QGuiApplication::screens())
        QObject::connect(screen, &QScreen::availableGeometryChanged, popover_.get(),
                         guarded([](PopoverController& self) {
                             if (self.popover_ && self.anchorRect_ && self.popover_->isShown())
                                 self.popover_->setPositioningRect(self.globalRect(*self.anchorRect_));
                         }));
    if (!keepsOpen) {
        const std::weak_ptr<int> alive = life_;
        PopoverDismissalCallbacks callbacks;
        callbacks.isOwnWindow = [alive, self = this](const void* w) {
            return alive.lock() && self->isOwnWindow(w);
        };
        callbacks.isStatusItemPoint = [alive, self = this](Point p) {
            return alive.lock() && self->isStatusItemPoint && self->isStatusItemPoint(p);
        };
        callbacks.closeCompanionOnEscape = [alive, self = this](const void*) {
            return alive.lock() && self->closeCompanionOnEscape && self->closeCompanionOnEscape();
        };
        callbacks.handleKey = [alive, self = this](const MonitoredEvent& e) {
            return alive.lock() && self->handleKey(e);
        };
        callbacks.dismiss = guarded([](PopoverController& self) { self.close(); });
        dismissal_.start(std::move(callbacks));
    }
}

std::unique_ptr<DropdownContent> PopoverController::makeRoot(ModuleKind kind) {
    const Opened& opened = *opened_;
    const std::weak_ptr<int> alive = life_;
    PopoverContentRequest request{kind,
                                  *opened.model,
                                  opened.actions,
                                  opened.maxHeight,
                                  opened.switcher,
                                  opened.showsSwitcherRow,
                                  [alive, self = this](ModuleKind target) {
                                      if (alive.lock()) self->switchTo(target);
                                  }};
    const std::weak_ptr<SidePanelAnchors> anchors = sidePanelAnchors_;
    SidePanelAnchorReporter reporter{[anchors](const std::string& id, Rect frame) {
        if (auto registry = anchors.lock()) registry->report(id, frame);
    }};
    return std::make_unique<FirstClickContent>(makeContent_(request), std::move(reporter));
}

void PopoverController::setContentSize() {
    const double fitting =
        popover_->content() != nullptr ? popover_->content()->fittingHeight(popoverWidth) : 0;
    popover_->setContentSize({popoverWidth, popoverContentHeight(fitting, opened_->maxHeight)});
}

void PopoverController::switchTo(ModuleKind kind) {
    if (!popover_ || !opened_ || popover_->content() == nullptr) return;
    if (openKind_ == kind || !holds(opened_->switcher, kind)) return;
    popover_->setContent(makeRoot(kind));
    setContentSize();
    std::optional<Rect> anchor = opened_->zone ? opened_->zone(kind) : std::nullopt;
    if (anchor) anchor = inButton(*opened_->button, *anchor);
    if (!anchor) anchor = anchorRect_;
    if (!anchor) anchor = opened_->button->bounds();
    anchorRect_ = anchor;
    if (popover_->isShown()) popover_->setPositioningRect(globalRect(*anchor));
    openKind_ = kind;
    if (onChange) onChange(kind);
}

void PopoverController::refreshAnchor() {
    if (!popover_ || !opened_ || !opened_->switcher || !openKind_ || !opened_->zone) return;
    std::optional<Rect> zone = opened_->zone(*openKind_);
    if (zone) zone = inButton(*opened_->button, *zone);
    if (!zone || zone == anchorRect_) return;
    anchorRect_ = zone;
    if (popover_->isShown()) popover_->setPositioningRect(globalRect(*zone));
}

void PopoverController::close() { closeOwn(true); }

void PopoverController::closeIfHidden() {
    if (!popover_) return;
    if (isVisible()) return;
    closeOwn(false);
}

void PopoverController::closeOwn(bool recordingGuard) {
    if (!popover_) return;
    const PopoverWindow* closing = popover_.get();
    isClosing_ = true;
    closingRecords_ = recordingGuard;
    popover_->requestClose();
    if (popover_.get() == closing) didClose(recordingGuard);
    isClosing_ = false;
    closingRecords_ = true;
}

void PopoverController::popoverDidClose(const PopoverWindow* popover) {
    if (popover != popover_.get()) return;
    if (isClosing_) {
        didClose(closingRecords_);
        return;
    }
    const std::optional<ModuleKind> was = openKind_;
    didClose(true);
    if (was && onClosedByWindowSystem) onClosedByWindowSystem(*was);
}

void PopoverController::didClose(bool recordingGuard) {
    if (recordingGuard && openKind_)
        toggleGuard_.lastClosed = PopoverToggleGuard::Closed{*openKind_, clock_()};
    dismissal_.stop();
    if (popover_) {
        popover_->hide();
        popover_.reset();
    }
    opened_.reset();
    sidePanelAnchors_.reset();
    anchorRect_.reset();
    openKind_.reset();
    if (releaseCaches) releaseCaches();
    if (onChange) onChange(std::nullopt);
}

bool PopoverController::isVisible() const {
    return popover_ && popover_->isShown() && popover_->windowHandle() != nullptr &&
           popover_->windowHandle()->isVisible();
}

bool PopoverController::handleKey(const MonitoredEvent& event) {
    if (!popover_ || !opened_ || !opened_->switcher || !openKind_) return false;
    const std::optional<ModuleKind> target = popoverKeyTarget(*opened_->switcher, *openKind_, event.key);
    if (!target) return false;
    switchTo(*target);
    return true;
}

bool PopoverController::isOwnWindow(const void* window) const {
    if (window == nullptr) return false;
    if (popover_ && window == static_cast<const QWidget*>(popover_.get())) return true;
    // The application's own menus (a card's menu) are no click in another application. Only
    // windows found among the application's own are looked at.
    for (const QWidget* topLevel : QApplication::topLevelWidgets())
        if (topLevel == window && qobject_cast<const QMenu*>(topLevel) != nullptr) return true;
    if (isStatusItemWindow && isStatusItemWindow(window)) return true;
    return isCompanionWindow && isCompanionWindow(window);
}

Rect PopoverController::inButton(const PopoverButton& button, Rect zone) const {
    // A zone spans the button's height: only its place along the button is its own.
    const double scale = button.zoneScale();
    const Rect bounds = button.bounds();
    const Rect scaled{zone.x * scale, bounds.y, zone.width * scale, bounds.height};
    const double centre = scaled.center().x;
    return centre < 0 || centre > bounds.width ? bounds : scaled;
}

Rect PopoverController::globalRect(Rect inButton) const {
    if (const std::optional<Rect> frame = opened_ ? opened_->button->screenFrame() : std::nullopt)
        return {frame->x + inButton.x, frame->y + inButton.y, inButton.width, inButton.height};
    // An item whose place is not known (a panel's item clicked before the panel told where): the
    // dropdown hangs from the pointer that clicked it, not from the screen's corner.
    const QPoint pointer = QCursor::pos();
    return {pointer.x() - inButton.width / 2, static_cast<double>(pointer.y()), inButton.width, 0};
}

std::optional<double> PopoverController::visibleHeightForButton(const PopoverButton& button) const {
    std::optional<ScreenDescription> screen;
    if (const auto frame = button.screenFrame()) screen = screens_.screenOf(*frame);
    if (!screen) screen = screens_.screenContaining(screens_.cursor());
    if (!screen) {
        const auto all = screens_.screens();
        if (!all.empty()) screen = all.front();
    }
    if (!screen) return std::nullopt;
    // The dropdown hangs below the button: where the desktop does not keep the strip out of the
    // visible frame (no window manager, or one that ignores its strut), the space above the button's
    // bottom is not the dropdown's to take.
    const auto frame = button.screenFrame();
    if (!frame) return screen->visibleFrame.height;
    // A button in a panel along the bottom edge, under the visible frame, has the dropdown above it.
    if (frame->maxY() >= screen->visibleFrame.maxY())
        return std::min(screen->visibleFrame.height, frame->y - screen->visibleFrame.y);
    return std::min(screen->visibleFrame.height, screen->visibleFrame.maxY() - frame->maxY());
}

std::string PopoverController::windowText(const QWidget* window) const {
    if (window == nullptr) return "no window";
    const Rect frame = geometryOf(*window);
    const double primary = screens_.primaryHeight();
    std::string screenText = "no screen";
    if (const auto screen = screens_.screenOf(frame))
        screenText = screen->name + " " + frameText(flippedRect(screen->frame, primary));
    const bool exposed = window->windowHandle() != nullptr && window->windowHandle()->isExposed();
    return frameText(flippedRect(frame, primary)) + " on " + screenText + ", visible " +
           (window->isVisible() ? "true" : "false") + ", occlusion visible " + (exposed ? "true" : "false");
}

std::string PopoverController::visibilityDescription() const {
    if (!popover_ || !opened_) return "no popover open";
    return "item: " + windowText(opened_->button->window()) + "; popover shown " +
           (popover_->isShown() ? "true" : "false") + ": " + windowText(popover_.get());
}

}  // namespace varnel
