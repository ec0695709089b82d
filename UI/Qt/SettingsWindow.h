#pragma once

#include <QWidget>
#include <functional>

#include "UI/Qt/Settings/SettingsPageBuilders.h"
#include "UI/Settings/PreferencesPane.h"
#include "UI/Values/AppearancePreference.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class DashboardModel;
class MenuBarRenderer;
class PreferencesView;

/// The settings window: an ordinary titled, closable, minimisable and resizable window whose whole
/// content is one `PreferencesView`, opened on `pane`, titled after the page it shows ("General —
/// Varnel Zuvuz"). `onWillClose` is called when it closes. Main thread; `model` and `renderer` outlive
/// the window.
class SettingsWindow final : public QWidget {
public:
    SettingsWindow(DashboardModel& model, PreferencesPane pane, MenuBarRenderer& renderer, VNActions actions,
                   SettingsPageBuilders builders = SettingsPageBuilders::standard(),
                   bool offersOpenMeteo = false);
    /// The page the window was opened on.
    const PreferencesPane& pane() const { return pane_; }
    /// Shows `pane`'s page in place of the one shown (the title follows).
    void showPane(const PreferencesPane& pane);
    PreferencesView& view() const { return *view_; }
    /// The palette of the standard widgets and the appearance of the view's own drawing.
    void applyAppearancePreference(AppearancePreference appearance);

    std::function<void()> onWillClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PreferencesPane pane_;
    PreferencesView* view_;
};

}  // namespace varnel
