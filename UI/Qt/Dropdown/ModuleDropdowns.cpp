#include "UI/Qt/Dropdown/ModuleDropdowns.h"

#include "UI/Qt/Dropdown/FlowPopovers.h"
#include "UI/Qt/Dropdown/ModulePopover.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
// The model's headers name functions "slots", which Qt's keyword macro would rewrite.
#pragma push_macro("slots")
#undef slots
#include "UI/ViewModels/DashboardModel.h"
#pragma pop_macro("slots")

namespace varnel {

namespace {

ProcessesSwitch processesSwitch(const SettingSwitch& setting) { return {setting.get, setting.set}; }

}  // namespace

void installModuleDropdowns(ModuleViewBuilders& builders, Clipboard& clipboard, Executor& main) {
    builders.set(ModuleKind::network, [&clipboard, &main](const ModuleViewInputs& inputs) -> QWidget* {
        return makeNetworkPopover(inputs.model.network, inputs.model.preferences.lookUpPublicAddress(),
                                  inputs.settings.processCount, processesSwitch(inputs.showsProcesses),
                                  inputs.environment, clipboard, main);
    });
    builders.set(ModuleKind::disks, [](const ModuleViewInputs& inputs) -> QWidget* {
        return makeDisksPopover(inputs.model.disks, inputs.settings.processCount,
                                processesSwitch(inputs.showsProcesses), inputs.environment);
    });
}

}  // namespace varnel
