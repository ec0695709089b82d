/*
 * Builds the status-item bar from the dashboard model: a round model over it, one notification
 * center, the menu bar stack on that center and a notch watcher, then lays the items out once.
 * Screen added, removed and primary-changed signals from the Qt application become
 * screen-parameter notifications on the shared center. The watcher's change callback runs
 * updateAll, which lays out again and redraws every item through the controller's group.
 */
#include "App/StatusItems/FirstMenuBar.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <vector>

#include "App/StatusItems/MenuBarController.h"
#include "App/StatusItems/NotchWatcher.h"
#include "App/StatusItems/StatusItemMenuPopup.h"
#include "Foundation/NotificationCenter.h"
#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/MenuBar/StatusItemPresenter.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {

FirstMenuBar::FirstMenuBar(const DashboardModel& model, Executor& main, std::string snapshotFile,
                           Defaults* positions, bool logsClicks, std::optional<bool> assumeNotch)
    : model_(model),
      round_(std::make_shared<BarRoundAdapter>(model)),
      center_(std::make_unique<NotificationCenter>()),
      bar_(main, *center_, positions, logsClicks, "Varnel", Diagnostics::standardError(),
           std::move(snapshotFile)),
      context_(std::make_unique<QObject>()) {
    installMenuPopup(*bar_.controller, *bar_.host);
    // The watcher takes the host that bar_ owns, so it is made in the body once every member is
    // initialized.
    notch_ = std::make_unique<NotchWatcher>(*bar_.host, *center_, assumeNotch);
    notch_->onChange = [this](bool) { updateAll(); };
    // With no QGuiApplication instance no screen signal is connected.
    if (auto* app = qGuiApp) {
        NotificationCenter* center = center_.get();
        auto post = [center] { center->post(NotchWatcher::screenParametersDidChange); };
        // context_ is the receiver, so these connections are dropped when it is destroyed.
        QObject::connect(app, &QGuiApplication::screenAdded, context_.get(), post);
        QObject::connect(app, &QGuiApplication::screenRemoved, context_.get(), post);
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, context_.get(), post);
    }
    relayout();
}

// Members go in reverse: the stack, its controller (and group) first, before the round model it may
// hold.
FirstMenuBar::~FirstMenuBar() = default;

void FirstMenuBar::relayout() {
    std::vector<ModuleKind> kinds;
    const std::vector<ModuleSettings> visible = model_.visibleModules();
    for (const ModuleSettings& settings : visible)
        kinds.push_back(settings.kind);
    // The notch state is an input of barLayout, so a notch change can produce a different set of
    // items.
    const BarLayoutResult wanted = barLayout(model_.preferences, kinds, notch_->hasNotch());
    bar_.controller->apply(MenuBarController::Layout{wanted.items, visible, wanted.combinedAll});
}

void FirstMenuBar::updateAll() {
    relayout();
    bar_.controller->group().updateAll(round_);
}

}  // namespace varnel
