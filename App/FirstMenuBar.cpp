/*
 * Builds the Qt menu bar from the dashboard model. The constructor creates the text measurer,
 * symbol images and canvas factory the renderer draws with, then the strip host, notification
 * center and input, and builds the menu bar controller over them. A notch watcher and Qt's screen
 * signals feed changes back through the notification center. `relayout` turns the preferences, the
 * visible modules and the notch state into a layout for the controller, and `updateAll` adds a
 * redraw round over every item with the shared round model.
 */
#include "App/FirstMenuBar.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <vector>

#include "App/Diagnostics.h"
#include "App/MenuBarController.h"
#include "App/NotchWatcher.h"
#include "App/QtMenuBarInput.h"
#include "App/StatusItemMenuPopup.h"
#include "Foundation/NotificationCenter.h"
#include "UI/MenuBar/DashboardBarModel.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/MenuBar/StatusItemPresenter.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {

// Members are initialised in declaration order, so `renderer_` is built after the measurer,
// symbols and canvases it takes by reference, and `host_` before the controller that draws through
// it.
FirstMenuBar::FirstMenuBar(const DashboardModel& model, Executor& main, std::string snapshotFile,
                           Defaults* positions, bool logsClicks, std::optional<bool> assumeNotch)
    : measurer_(std::make_unique<QtTextMeasurer>()),
      symbols_(std::make_unique<QtSymbolImages>()),
      canvases_(makeQtCanvasFactory()),
      renderer_(std::make_unique<MenuBarRenderer>(*measurer_, *symbols_, *canvases_)),
      model_(model),
      host_(std::make_unique<QtStripHost>(std::move(snapshotFile))),
      round_(std::make_shared<DashboardBarModel>(model)),
      center_(std::make_unique<NotificationCenter>()),
      input_(std::make_unique<QtMenuBarInput>()),
      context_(std::make_unique<QObject>()) {
    // The host receives the positions and the notification center before the controller and the
    // notch watcher are built over it.
    host_->setPositions(positions);
    host_->setNotificationCenter(center_.get());
    controller_ = std::make_unique<MenuBarController>(*host_, *input_, *renderer_, main, *center_, positions,
                                                      logsClicks, "Varnel",
                                                      [](std::string_view line) { writeDiagnostic(line); });
    installMenuPopup(*controller_, *host_);
    notch_ = std::make_unique<NotchWatcher>(*host_, *center_, assumeNotch);
    // Any change of notch state lays out and redraws every item.
    notch_->onChange = [this](bool) { updateAll(); };
    // `qGuiApp` is null when no `QGuiApplication` exists; then screen changes are never posted.
    // The connections use `context_` as their context object, so they are dropped when it is
    // destroyed.
    if (auto* app = qGuiApp) {
        NotificationCenter* center = center_.get();
        auto post = [center] { center->post(NotchWatcher::screenParametersDidChange); };
        QObject::connect(app, &QGuiApplication::screenAdded, context_.get(), post);
        QObject::connect(app, &QGuiApplication::screenRemoved, context_.get(), post);
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, context_.get(), post);
    }
    // The first layout, made before any notch or screen change arrives.
    relayout();
}

// Members go in reverse: the controller (and its group) before the round model it may hold and the
// host it draws through.
FirstMenuBar::~FirstMenuBar() = default;

void FirstMenuBar::relayout() {
    std::vector<ModuleKind> kinds;
    // Module kinds are taken in the model's visible order, alongside the settings they came from.
    const std::vector<ModuleSettings> visible = model_.visibleModules();
    for (const ModuleSettings& settings : visible)
        kinds.push_back(settings.kind);
    // The notch state decides which subset of items the layout keeps on notched screens.
    const BarLayoutResult wanted = barLayout(model_.preferences, kinds, notch_->hasNotch());
    controller_->apply(MenuBarController::Layout{wanted.items, visible, wanted.combinedAll});
}

void FirstMenuBar::updateAll() {
    relayout();
    // The redraw uses `round_`, which this object keeps alive because the group holds it only
    // weakly.
    controller_->group().updateAll(round_);
}

}  // namespace varnel
