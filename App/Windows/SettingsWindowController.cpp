#include "App/Windows/SettingsWindowController.h"

#include <QGuiApplication>
#include <QScreen>

#include "UI/Qt/AppearancePalette.h"

namespace varnel {

void SettingsWindowController::WindowDeleter::operator()(SettingsWindow* window) const {
    // The window may be the one whose close event is running now.
    window->onWillClose = nullptr;
    window->deleteLater();
}

SettingsWindowController::~SettingsWindowController() {
    life_.reset();
    if (window_) window_->hide();
}

void SettingsWindowController::open(const DashboardModel& model, PreferencesPane pane,
                                    const VNActions& actions) {
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    actions_ = actions;
    window_.reset(new SettingsWindow(pane));
    window_->setWindowTitle(QString::fromStdString(pane.title()));
    window_->onWillClose = [alive = std::weak_ptr<int>(life_), self = this] {
        if (alive.lock()) self->windowWillClose();
    };
    applyAppearance(*window_, model.preferences.appearance());
    window_->resize(width, height);
    window_->show();
    // Centred with its frame, which is known once the window is shown.
    if (const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowController::windowWillClose() {
    window_.reset();
    if (onClose) onClose();
}

}  // namespace varnel
