#include "App/FirstMenuBar.h"

#include <vector>

#include "UI/MenuBar/DashboardBarModel.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/MenuBar/StatusItemPresenter.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {

FirstMenuBar::FirstMenuBar(const DashboardModel& model, Executor& main, std::string snapshotFile)
    : measurer_(std::make_unique<QtTextMeasurer>()),
      symbols_(std::make_unique<QtSymbolImages>()),
      canvases_(makeQtCanvasFactory()),
      renderer_(std::make_unique<MenuBarRenderer>(*measurer_, *symbols_, *canvases_)),
      host_(std::make_unique<QtStripHost>(std::move(snapshotFile))),
      round_(std::make_shared<DashboardBarModel>(model)),
      group_(std::make_unique<StatusItemGroup>(*host_, main, StatusItemPresenter::stableMinimumInterval)) {
    // A new item stands left of the earlier ones: make them right to left.
    const std::vector<ModuleSettings> visible = model.visibleModules();
    std::vector<StatusItemGroup::Entry> entries(visible.size());
    for (std::size_t i = visible.size(); i-- > 0;) {
        const StatusItemID item = host_->createItem();
        entries[i] = {std::make_shared<StatusItemPresenter>(*host_, item, *renderer_, main), visible[i].kind,
                      visible[i].menuBar};
    }
    group_->setEntries(std::move(entries));
}

// Members go in reverse: the group before the round model it may hold and the host it draws through.
FirstMenuBar::~FirstMenuBar() = default;

void FirstMenuBar::updateAll() { group_->updateAll(round_); }

}  // namespace varnel
