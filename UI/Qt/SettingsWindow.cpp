/*
 * Makes a top-level window that a PreferencesView fills entirely. The window title follows the
 * view's onPageChange, and closing the window calls onWillClose.
 */
#include "UI/Qt/SettingsWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Settings/PreferencesView.h"

namespace varnel {

SettingsWindow::SettingsWindow(DashboardModel& model, PreferencesPane pane, MenuBarRenderer& renderer,
                               VNActions actions, SettingsPageBuilders builders, bool offersOpenMeteo)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
      pane_(pane),
      view_(new PreferencesView(model, pane, renderer, std::move(actions), std::move(builders),
                                offersOpenMeteo)) {
    // The window is not deleted on close, so its owner can show it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("VarnelSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The minimum size is read from the view only here, at construction.
    setMinimumSize(view_->minimumSize());
    setWindowTitle(QString::fromStdString(pane.windowTitle()));
    // Each page change retitles the window with the shown pane's title.
    view_->onPageChange = [this](const PreferencesPane& shown) {
        setWindowTitle(QString::fromStdString(shown.windowTitle()));
    };
}

void SettingsWindow::showPane(const PreferencesPane& pane) { view_->selectPane(pane); }

void SettingsWindow::applyAppearancePreference(AppearancePreference appearance) {
    applyAppearance(*this, appearance);
    view_->setAppearancePreference(appearance);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QWidget::closeEvent(event);
    if (onWillClose) {
        // The callback is copied before it runs, so it can reassign or clear onWillClose without
        // destroying the function that is running.
        auto call = onWillClose;
        call();
    }
}

}  // namespace varnel
