#pragma once

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QObject;

namespace varnel {

/// The main menu of the application as application-wide actions (Linux has no global menu bar):
/// Settings… (Ctrl+,), Quit Varnel (Ctrl+Q), the Edit actions (Undo Ctrl+Z, Redo Ctrl+Shift+Z, Cut,
/// Copy, Paste, Select All) and Close (Ctrl+W). Every window of the application takes `actions()`
/// when it is first shown (the strip, a dropdown, the settings window, the side panel; not menus or
/// tooltips), so the shortcuts work whichever of them has focus, also while the strip is hidden
/// because the items are in the desktop's panel. The Edit actions forward to the focused widget;
/// Settings and Close call the delegate's operations; Quit calls `quit`.
class MainMenu {
public:
    struct Handlers {
        std::function<void()> openSettings;
        std::function<void()> closeFrontWindow;
        std::function<void()> quit;
    };
    explicit MainMenu(Handlers handlers);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    /// In menu order, separators included.
    const std::vector<QAction*>& actions() const { return actions_; }

private:
    std::unique_ptr<QObject> owner_;
    std::vector<QAction*> actions_;
};

}  // namespace varnel
