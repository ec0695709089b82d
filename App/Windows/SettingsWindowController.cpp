#include "App/Windows/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "UI/Qt/Settings/PreferencesView.h"

namespace varnel {

void SettingsWindowController::WindowDeleter::operator()(SettingsWindow* window) const {
    // The window may be the one whose close event is running now.
    window->onWillClose = nullptr;
    window->deleteLater();
}

SettingsWindowController::SettingsWindowController(MenuBarRenderer& renderer, SettingsPageBuilders builders)
    : renderer_(renderer), builders_(std::move(builders)) {}

SettingsWindowController::~SettingsWindowController() {
    life_.reset();
    // At once, not later: the window's pages read models that may not outlive the controller.
    if (SettingsWindow* window = window_.release()) {
        window->onWillClose = nullptr;
        window->hide();
        delete window;
    }
}

void SettingsWindowController::open(DashboardModel& model, PreferencesPane pane, const VNActions& actions) {
    if (window_) {
        window_->showPane(pane);
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    window_.reset(new SettingsWindow(model, pane, renderer_, actions, builders_, offersOpenMeteo));
    window_->onWillClose = [alive = std::weak_ptr<int>(life_), self = this] {
        if (alive.lock()) self->windowWillClose();
    };
    window_->applyAppearancePreference(model.preferences.appearance());
    // Tall enough for the page to show whole (General needs more than the least height), within the
    // screen.
    int firstHeight = std::max(height, window_->view().fittingHeight(width));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        firstHeight = std::min(firstHeight, std::max(height, screen->availableGeometry().height() - 80));
    window_->resize(width, firstHeight);
    // Centred before it shows, so that it comes on screen where it stays (placed after the showing,
    // it would show for a moment in the screen's corner, and a click aimed at it then would land
    // elsewhere); again once shown, with the frame a window manager gives it, known only then.
    const auto centre = [this] {
        const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr) return;
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        if (frame.topLeft() != window_->frameGeometry().topLeft()) window_->move(frame.topLeft());
    };
    centre();
    window_->show();
    centre();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowController::windowWillClose() {
    window_.reset();
    if (onClose) onClose();
}

}  // namespace varnel
