#include "App/FirstMenuBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/MenuBar/StatusItemPresenter.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {

namespace {

std::string percentText(double fraction) {
    if (!std::isfinite(fraction)) return "–";
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", std::round(std::clamp(fraction, 0.0, 1.0) * 100));
    return text;
}

}  // namespace

MenuBarSnapshot ViewModelBarRound::makeSnapshot(ModuleKind kind, const MenuBarConfiguration&, int scale,
                                                MenuBarStabilizer&) const {
    std::vector<BarPart> parts;
    if (kind == ModuleKind::cpu && model_.cpu.hasData()) {
        parts.push_back({BarPart::Symbol{"cpu", BarTone::primary()}});
        parts.push_back({BarPart::Text{percentText(model_.cpu.total()), "100%"}});
    } else if (kind == ModuleKind::memory && model_.memory.hasData()) {
        parts.push_back({BarPart::Symbol{"memorychip", BarTone::primary()}});
        parts.push_back({BarPart::Text{percentText(model_.memory.usedFraction()), "100%"}});
    }
    return MenuBarSnapshot(kind, std::move(parts), scale);
}

FirstMenuBar::FirstMenuBar(DashboardModel& model, Executor& main, std::string snapshotFile)
    : model_(model),
      measurer_(std::make_unique<QtTextMeasurer>()),
      symbols_(std::make_unique<QtSymbolImages>()),
      canvases_(makeQtCanvasFactory()),
      renderer_(std::make_unique<MenuBarRenderer>(*measurer_, *symbols_, *canvases_)),
      host_(std::make_unique<QtStripHost>(std::move(snapshotFile))),
      group_(std::make_unique<StatusItemGroup>(*host_, main, StatusItemPresenter::stableMinimumInterval)),
      round_(std::make_shared<ViewModelBarRound>(model)) {
    // A new item stands left of the earlier ones: make them right to left.
    const std::vector<ModuleSettings> visible = model_.visibleModules();
    std::vector<StatusItemGroup::Entry> entries(visible.size());
    for (std::size_t i = visible.size(); i-- > 0;) {
        const StatusItemID item = host_->createItem();
        entries[i] = {std::make_shared<StatusItemPresenter>(*host_, item, *renderer_, main), visible[i].kind,
                      visible[i].menuBar};
    }
    group_->setEntries(std::move(entries));
}

FirstMenuBar::~FirstMenuBar() = default;

void FirstMenuBar::updateAll() { group_->updateAll(round_); }

}  // namespace varnel
