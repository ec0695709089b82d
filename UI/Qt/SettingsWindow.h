#pragma once

#include <QWidget>
#include <functional>

#include "UI/Settings/PreferencesPane.h"

namespace varnel {

/// The settings window: an ordinary titled, closable, minimisable and resizable window showing one
/// settings page (a page with the page's title until the settings pages exist). `onWillClose` is
/// called when it closes. Main thread only.
class SettingsWindow final : public QWidget {
public:
    explicit SettingsWindow(PreferencesPane pane);
    /// The page the window was opened on.
    const PreferencesPane& pane() const { return pane_; }

    std::function<void()> onWillClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PreferencesPane pane_;
};

}  // namespace varnel
