/*
 * Builds the Qt side of the status items in dependency order. The text measurer, symbol images and
 * canvas factory feed the renderer. The strip host is made with the snapshot file and a tray
 * chosen from the environment. The menu bar controller is created last, over the host, input and
 * renderer. The host gets the positions store and the notification centre before the controller
 * exists.
 */
#include "App/StatusItems/MenuBarStack.h"

#include <cstdlib>
#include <string_view>

#include "App/StatusItems/MenuBarController.h"
#include "App/StatusItems/QtMenuBarInput.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {

namespace {

// The desktop's panel takes the items where it hosts status notifier items, unless the environment
// asks for the strip (VARNEL_STATUS_ITEMS=strip).
std::optional<QtStripHost::Tray> trayOfEnvironment() {
    const char* place = std::getenv("VARNEL_STATUS_ITEMS");
    // An unset variable, or any value other than exactly "strip", keeps the tray.
    if (place != nullptr && std::string_view(place) == "strip") return std::nullopt;
    return QtStripHost::Tray{};
}

}  // namespace

MenuBarStack::MenuBarStack(Executor& main, NotificationCenter& center, Defaults* positions, bool logsClicks,
                           std::string autosavePrefix, Diagnostics diagnostics, std::string snapshotFile)
    : measurer(std::make_unique<QtTextMeasurer>()),
      symbols(std::make_unique<QtSymbolImages>()),
      canvases(makeQtCanvasFactory()),
      renderer(std::make_unique<MenuBarRenderer>(*measurer, *symbols, *canvases)),
      host(std::make_unique<QtStripHost>(std::move(snapshotFile), trayOfEnvironment())),
      input(std::make_unique<QtMenuBarInput>()) {
    // Handed to the host before the controller is built, so the host already holds them from the
    // controller's first call.
    host->setPositions(positions);
    host->setNotificationCenter(&center);
    // Made in the body and last because it takes references to the host, input and renderer; being
    // declared last, it is also destroyed first.
    controller =
        std::make_unique<MenuBarController>(*host, *input, *renderer, main, center, positions, logsClicks,
                                            std::move(autosavePrefix), std::move(diagnostics));
}

// Defaulted here, where the member types are complete, so each unique_ptr can delete its object;
// members go in reverse declaration order, the controller first.
MenuBarStack::~MenuBarStack() = default;

}  // namespace varnel
