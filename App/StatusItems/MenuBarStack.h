#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/Diagnostics.h"

namespace varnel {

class CanvasFactory;
class Defaults;
class Executor;
class MenuBarController;
class MenuBarRenderer;
class NotificationCenter;
class QtMenuBarInput;
class QtStripHost;
class QtSymbolImages;
class QtTextMeasurer;

/// What puts the status items on the Qt strip and draws them: the Qt text measurer, symbol images
/// and canvases, the renderer over them, the strip host (saving its picture to `snapshotFile`, none
/// when empty), the input, and the menu bar controller over them all, which keeps the items' places
/// in `positions` (none: no saved places) under autosave names beginning with `autosavePrefix`.
/// The members go in reverse: the controller before the host it places through and the renderer it
/// draws with. Main thread only; the QApplication, `main`, `center` and `positions` must outlive it.
struct MenuBarStack {
    MenuBarStack(Executor& main, NotificationCenter& center, Defaults* positions, bool logsClicks,
                 std::string autosavePrefix, Diagnostics diagnostics, std::string snapshotFile = {});
    ~MenuBarStack();
    MenuBarStack(const MenuBarStack&) = delete;
    MenuBarStack& operator=(const MenuBarStack&) = delete;

    std::unique_ptr<QtTextMeasurer> measurer;
    std::unique_ptr<QtSymbolImages> symbols;
    std::unique_ptr<CanvasFactory> canvases;
    std::unique_ptr<MenuBarRenderer> renderer;
    std::unique_ptr<QtStripHost> host;
    std::unique_ptr<QtMenuBarInput> input;
    std::unique_ptr<MenuBarController> controller;
};

}  // namespace varnel
