/*
 * Places a single reusable side panel window beside an owner widget, computing placement in y-up
 * screen coordinates and converting to and from Qt's y-down geometry with flippedRect and the
 * primary screen height. A show builds the content, records a SidePanelPlacement and installs
 * event filters on the owner and the panel. After that, owner moves and resizes re-place the
 * panel, an owner close closes it, and panel resizes re-clamp its frame. While an anchor is
 * followed, the anchors' onMove feeds setTop, which re-places the panel after two posts through
 * the main executor. life_ is a liveness token: deferred tasks and anchor callbacks hold a
 * weak_ptr to it and do nothing once the destructor resets it.
 */
#include "App/Windows/SidePanelController.h"

#include <QEvent>
#include <QWidget>

namespace varnel {

// deleteLater hands destruction to the event loop, so a window is not destroyed while it may still
// be delivering the event that led to its release.
void SidePanelController::WindowDeleter::operator()(SidePanelWindow* window) const { window->deleteLater(); }

SidePanelController::SidePanelController(const ScreenSource& screens, Executor& main)
    : screens_(screens), main_(main) {
    // The window's raw Qt geometry goes to screenOf unflipped; only the chosen screen's visible
    // frame is flipped with the primary height.
    visibleFrame = [this](const QWidget& window) -> std::optional<Rect> {
        const QRect g = window.geometry();
        std::optional<ScreenDescription> screen =
            screens_.screenOf({static_cast<double>(g.x()), static_cast<double>(g.y()),
                               static_cast<double>(g.width()), static_cast<double>(g.height())});
        if (!screen) {
            const auto all = screens_.screens();
            // With no screens at all this yields none, and placeAndShow then places nothing.
            if (all.empty()) return std::nullopt;
            screen = all.front();
        }
        return flippedRect(screen->visibleFrame, screens_.primaryHeight());
    };
}

SidePanelController::~SidePanelController() {
    // Resetting life_ first expires the weak_ptr that every queued setTop hop and every anchor
    // onMove holds, so any that run later return without touching this object.
    life_.reset();
    stopFollowing();
    stopObservingOwner();
    stopObservingPanel();
    if (window_) window_->hide();
}

// Converts the window's Qt geometry to y-up, so maxY() of the result is the window's top edge.
Rect SidePanelController::upFrame(const QWidget& window) const {
    const QRect g = window.geometry();
    return flippedRect({static_cast<double>(g.x()), static_cast<double>(g.y()),
                        static_cast<double>(g.width()), static_cast<double>(g.height())},
                       screens_.primaryHeight());
}

// Used as the inverse of upFrame, turning a y-up placement back into a Qt frame.
Rect SidePanelController::downFrame(Rect up) const { return flippedRect(up, screens_.primaryHeight()); }

void SidePanelController::show(QWidget& owner, const std::string& anchor,
                               const std::shared_ptr<SidePanelAnchors>& anchors,
                               std::optional<AppearancePreference> appearance, std::optional<std::string> id,
                               std::function<void()> onCloseCallback, const ContentMaker& content) {
    std::optional<double> top;
    if (anchors)
        if (const auto frame = anchors->frame(anchor)) top = upFrame(owner).maxY() - frame->y;
    // Dropping the old follow before placing keeps an earlier anchor's onMove from moving the new
    // panel.
    stopFollowing();
    placeAndShow(owner, top, appearance, std::move(id), std::move(onCloseCallback), content);
    // Following starts only when a window exists after placing.
    if (window_ && anchors) startFollowing(anchors, anchor, owner);
}

void SidePanelController::show(QWidget& owner, std::optional<double> top,
                               std::optional<AppearancePreference> appearance, std::optional<std::string> id,
                               std::function<void()> onCloseCallback, const ContentMaker& content) {
    stopFollowing();
    placeAndShow(owner, top, appearance, std::move(id), std::move(onCloseCallback), content);
}

void SidePanelController::placeAndShow(QWidget& owner, std::optional<double> top,
                                       std::optional<AppearancePreference> appearance,
                                       std::optional<std::string> id, std::function<void()> onCloseCallback,
                                       const ContentMaker& content) {
    // Raised before the visible-frame check, so even a show that places nothing counts.
    ++showCount_;
    const std::optional<Rect> visible = visibleFrame ? visibleFrame(owner) : std::nullopt;
    // Without a visible frame nothing else changes: any earlier panel keeps its window, placement,
    // id and onClose.
    if (!visible) return;
    placement_ = SidePanelPlacement{upFrame(owner), top, *visible, sidePanelMaxHeight(visible->height)};
    auto hosted = std::make_unique<FirstClickContent>(content(placement_->maxHeight), std::nullopt);
    // The window is created only on the first show or after a close; otherwise it is reused with
    // new content.
    if (!window_) window_.reset(new SidePanelWindow);
    // The frame callback captures this copy by value, so it keeps placing with this show's
    // placement even after setTop or ownerChanged change placement_.
    const SidePanelPlacement placement = *placement_;
    window_->show(std::move(hosted), placement.maxHeight, appearance,
                  owner.windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                  [this, placement](Size size) { return downFrame(sidePanelFrame(size, placement)); });
    onClose = std::move(onCloseCallback);  // the previous panel's callback is dropped uncalled
    shownID = std::move(id);
    observeOwner(owner);
    // Both calls are no-ops when the same owner and window are already watched, so a reshow
    // installs no second filter.
    observePanel();
    if (onChange) onChange();
}

void SidePanelController::setTop(std::optional<double> top) {
    // With no panel shown the new top is not stored.
    if (!window_ || !placement_) return;
    placement_->top = top;
    // Twice through the queue: the content lays out first.
    main_.post([alive = std::weak_ptr<int>(life_), self = this] {
        // Each hop checks liveness, so neither post reaches a destroyed controller; several setTop
        // calls each queue their own replace.
        if (!alive.lock()) return;
        self->main_.post([alive, self] {
            if (alive.lock()) self->replace();
        });
    });
}

void SidePanelController::replace() {
    if (!window_ || window_->content() == nullptr || !placement_) return;
    // The content is measured again at the show's maxHeight, so a panel whose content grew or
    // shrank is resized as well as moved.
    const Size size = SidePanelWindow::size(*window_->content(), placement_->maxHeight);
    const Rect frame = downFrame(sidePanelFrame(size, *placement_));
    // An unchanged frame leaves the window untouched.
    if (frame != window_->frameRect()) window_->setFrameRect(frame);
}

void SidePanelController::follow(const std::shared_ptr<SidePanelAnchors>& anchors, const std::string& id,
                                 QWidget& owner) {
    if (!window_ || !placement_ || !anchors) return;
    startFollowing(anchors, id, owner);
    // Keeps the current top when the anchor has no frame yet.
    std::optional<double> top = placement_->top;
    if (const auto frame = anchors->frame(id)) top = upFrame(owner).maxY() - frame->y;
    setTop(top);
}

void SidePanelController::startFollowing(const std::shared_ptr<SidePanelAnchors>& anchors,
                                         const std::string& id, QWidget& owner) {
    // Switching to other anchors first clears the old object's followed id and onMove; the same
    // anchors are simply overwritten.
    if (followedAnchors_.lock() != anchors) stopFollowing();
    followedAnchors_ = anchors;
    followedID_ = id;
    anchors->followed = id;
    anchors->onMove = [alive = std::weak_ptr<int>(life_), self = this,
                       owner = QPointer<QWidget>(&owner)](Rect frame) {
        if (!alive.lock() || owner.isNull()) return;
        self->setTop(self->upFrame(*owner).maxY() - frame.y);
    };
}

void SidePanelController::stopFollowing() {
    // The anchors may already be gone; then only the local state is cleared.
    if (auto anchors = followedAnchors_.lock()) {
        anchors->followed.reset();
        anchors->onMove = nullptr;
    }
    followedAnchors_.reset();
    followedID_.reset();
}

void SidePanelController::observeOwner(QWidget& owner) {
    if (popoverWindow_ == &owner) return;
    stopObservingOwner();
    popoverWindow_ = &owner;
    owner.installEventFilter(this);
}

void SidePanelController::stopObservingOwner() {
    if (popoverWindow_) popoverWindow_->removeEventFilter(this);
    popoverWindow_ = nullptr;
}

void SidePanelController::observePanel() {
    if (observedPanel_ == window_.get()) return;
    stopObservingPanel();
    observedPanel_ = window_.get();
    observedPanel_->installEventFilter(this);
}

void SidePanelController::stopObservingPanel() {
    if (observedPanel_) observedPanel_->removeEventFilter(this);
    observedPanel_ = nullptr;
}

void SidePanelController::ownerChanged() {
    if (!window_ || !placement_ || !popoverWindow_) return;
    // Re-reads the owner's y-up frame and the followed anchor; visible and maxHeight stay those
    // computed at show.
    const Rect owner = upFrame(*popoverWindow_);
    std::optional<double> top = placement_->top;
    if (followedID_)
        if (auto anchors = followedAnchors_.lock())
            if (const auto frame = anchors->frame(*followedID_)) top = owner.maxY() - frame->y;
    placement_ = SidePanelPlacement{owner, top, placement_->visible, placement_->maxHeight};
    setTop(top);
}

bool SidePanelController::eventFilter(QObject* watched, QEvent* event) {
    // Always returns false, so the watched widgets still get every event.
    if (popoverWindow_ && watched == popoverWindow_.data()) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            ownerChanged();
        else if (event->type() == QEvent::Close)
            close();
    } else if (observedPanel_ && watched == observedPanel_.data() && event->type() == QEvent::Resize) {
        if (window_ && placement_) {
            const Rect current = window_->frameRect();
            // Keeps the panel's new size as is and only recomputes its position from the
            // placement, unlike replace, which measures the content.
            const Rect frame = downFrame(sidePanelFrame({current.width, current.height}, *placement_));
            if (frame != current) window_->setFrameRect(frame);
        }
    }
    return false;
}

void SidePanelController::close() {
    // Following and observers are dropped first, even when no window is shown.
    stopFollowing();
    stopObservingOwner();
    stopObservingPanel();
    // With no window, onClose is not called, so a nested close from the callback returns here.
    if (!window_) return;
    window_->hide();
    window_->clearContent();
    window_.reset();
    placement_.reset();
    shownID.reset();
    // Clearing onClose before calling it runs the callback once even if it calls close again.
    auto callback = std::exchange(onClose, nullptr);
    if (callback) callback();
    if (onChange) onChange();
}

}  // namespace varnel
