#pragma once

#include <functional>
#include <memory>

#include "UI/Qt/Settings/SettingsPageBuilders.h"
#include "UI/Qt/SettingsWindow.h"
#include "UI/Settings/PreferencesPane.h"
#include "UI/Values/VNActions.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

class MenuBarRenderer;

/// Shows the one settings window: opening while it is shown brings it to the front on the page asked
/// for; after it closed, the next opening builds a fresh window, with a fresh `PreferencesView` and
/// preview copy, 720 wide and at least 520 high (as high as its page needs to show whole, within the
/// screen), centred on its screen, titled after the page it shows, in the appearance of
/// the preferences, its pages built through `builders`. Main thread; the
/// renderer of the item pictures outlives the controller.
class SettingsWindowController {
public:
    explicit SettingsWindowController(MenuBarRenderer& renderer,
                                      SettingsPageBuilders builders = SettingsPageBuilders::standard());
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    /// Opens the window on `pane`, or brings the open window forward and shows `pane` in it.
    void open(DashboardModel& model, PreferencesPane pane, const VNActions& actions);

    /// The window while it is open, else nullptr.
    SettingsWindow* window() const { return window_.get(); }
    /// Called after the window closed.
    std::function<void()> onClose;
    /// Whether the Open-Meteo service is offered; forwarded to the weather page of the next window.
    /// Builds without forecast-server access offer it nowhere.
    bool offersOpenMeteo = false;

    /// The least content size of a new window, in points.
    static constexpr int width = 720;
    static constexpr int height = 520;

private:
    struct WindowDeleter {
        void operator()(SettingsWindow* window) const;
    };
    void windowWillClose();

    MenuBarRenderer& renderer_;
    SettingsPageBuilders builders_;
    std::unique_ptr<SettingsWindow, WindowDeleter> window_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace varnel
