#pragma once

#include <functional>
#include <memory>

#include "UI/Qt/SettingsWindow.h"
#include "UI/Settings/PreferencesPane.h"
#include "UI/Values/VNActions.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

/// Shows the one settings window: opening while it is shown only brings it to the front; after it
/// closed, the next opening builds a fresh window, 720×520, centred on its screen, titled with the
/// page's title, in the appearance of the preferences. Main thread only.
class SettingsWindowController {
public:
    SettingsWindowController() = default;
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    /// Opens the window on `pane`, or brings the open window forward (its page unchanged).
    void open(const DashboardModel& model, PreferencesPane pane, const VNActions& actions);

    /// The window while it is open, else nullptr.
    SettingsWindow* window() const { return window_.get(); }
    /// Called after the window closed.
    std::function<void()> onClose;

    /// The content size of a new window, in points.
    static constexpr int width = 720;
    static constexpr int height = 520;

private:
    struct WindowDeleter {
        void operator()(SettingsWindow* window) const;
    };
    void windowWillClose();

    std::unique_ptr<SettingsWindow, WindowDeleter> window_;
    VNActions actions_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace varnel
