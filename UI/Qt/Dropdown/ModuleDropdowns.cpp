/*
 * Registers a builder for each module kind in the table, plus a separate weather builder. Each
 * builder makes a new popover widget from the inputs it is called with. The network builder
 * captures the clipboard and the main executor by reference and passes them to every network
 * popover it makes.
 */
#include "UI/Qt/Dropdown/ModuleDropdowns.h"

#include "UI/Qt/Dropdown/BatteryPopover.h"
#include "UI/Qt/Dropdown/CPUPopover.h"
#include "UI/Qt/Dropdown/FlowPopovers.h"
#include "UI/Qt/Dropdown/MemoryPopover.h"
#include "UI/Qt/Dropdown/ModulePopover.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Weather/WeatherPopover.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

void installModuleDropdowns(ModuleViewBuilders& builders, Clipboard& clipboard, Executor& main) {
    builders.set(ModuleKind::cpu, [](const ModuleViewInputs& inputs) -> QWidget* {
        DashboardModel& model = inputs.model;
        // The GPU card is there for a GPU the samples describe; without one (none sampled yet, or
        // the system reports none) it would only read "—".
        GPUViewModel* gpu = model.gpu.hasData() && offersGPU(&model.gpu) ? &model.gpu : nullptr;
        return new CPUPopover(model.cpu, gpu, inputs.settings.processCount, inputs.showsProcesses,
                              inputs.showsPerformance, model.preferences.cpuSplitClusters(),
                              inputs.environment);
    });
    builders.set(ModuleKind::memory, [](const ModuleViewInputs& inputs) -> QWidget* {
        return new MemoryPopover(inputs.model.memory, inputs.settings.processCount, inputs.showsProcesses,
                                 inputs.environment);
    });
    builders.set(ModuleKind::battery, [](const ModuleViewInputs& inputs) -> QWidget* {
        return new BatteryPopover(inputs.model.battery, inputs.settings.processCount, inputs.showsProcesses,
                                  inputs.environment);
    });
    // The clipboard and executor are captured by reference, so every network popover built later
    // shares the same two objects.
    builders.set(ModuleKind::network, [&clipboard, &main](const ModuleViewInputs& inputs) -> QWidget* {
        return makeNetworkPopover(inputs.model.network, inputs.model.preferences.lookUpPublicAddress(),
                                  inputs.settings.processCount, inputs.showsProcesses, inputs.environment,
                                  clipboard, main);
    });
    builders.set(ModuleKind::disks, [](const ModuleViewInputs& inputs) -> QWidget* {
        return makeDisksPopover(inputs.model.disks, inputs.settings.processCount, inputs.showsProcesses,
                                inputs.environment);
    });
    // Weather is not keyed by ModuleKind. It has its own builder field, which takes
    // WeatherPopoverInputs.
    builders.weather = [](const WeatherPopoverInputs& inputs) -> QWidget* {
        return new WeatherPopover(inputs);
    };
}

}  // namespace varnel
