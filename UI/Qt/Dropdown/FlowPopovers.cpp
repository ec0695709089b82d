/*
 * Builds the network and disks dropdowns. Each factory makes the module's four card widgets, wraps
 * each with `popoverCard` under a string identifier, and collects them in default order. It hands
 * them and the environment to a `PopoverContainer` of the module's kind. The processes card of
 * each dropdown is the shared collapsible `ProcessesCard`; its list comes from a callback that
 * returns the widget already made. Its opening and closing go through the given setting binding.
 */
#include "UI/Qt/Dropdown/FlowPopovers.h"

#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Qt/Dropdown/DisksProcesses.h"
#include "UI/Qt/Dropdown/DisksVolumesCard.h"
#include "UI/Qt/Dropdown/FlowHistoryCard.h"
#include "UI/Qt/Dropdown/FlowSummaryCard.h"
#include "UI/Qt/Dropdown/NetworkInterfacesCard.h"
#include "UI/Qt/Dropdown/NetworkProcesses.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Dropdown/ProcessesCard.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

namespace {

/// The collapsible processes card titled "Processes" around `list`, opened and closed through `shows`.
QWidget* processesCard(QWidget* list, const SettingBinding& shows, const char* note, bool notesWhenShown) {
    // The callback captures `list` by value and hands back that same widget on every call. `note`
    // is looked up as a catalog key. `notesWhenShown` is passed on unchanged: the network dropdown
    // gives true, the disks dropdown false.
    return new ProcessesCard(LabelText::key("Processes"), LabelText::key(note), notesWhenShown, shows,
                             [list] { return list; });
}

}  // namespace

PopoverContainer* makeNetworkPopover(NetworkViewModel& model, bool publicAddressEnabled,
                                     std::int64_t processCount, SettingBinding showsProcesses,
                                     ViewEnvironment environment, Clipboard& clipboard, Executor& executor,
                                     QWidget* parent) {
    // The unit is read once, and the summary, history and processes cards all get it, so all three
    // format rates in the same unit.
    const NetworkUnit unit = environment.networkUnit;
    // The vector's order is the cards' default order, and each identifier ("network.summary" and
    // so on) names its card for the container. All four cards are built here, before `environment`
    // is moved below.
    std::vector<QWidget*> cards{
        popoverCard(new NetworkSummaryCard(model, unit), "network.summary"),
        popoverCard(new NetworkHistoryCard(model, unit, environment.diskHistory.get()), "network.history"),
        popoverCard(new NetworkInterfacesCard(model, publicAddressEnabled, environment, clipboard, executor),
                    "network.interfaces"),
        popoverCard(processesCard(new NetworkProcesses(model, processCount, unit), showsProcesses,
                                  "Reading each process’s traffic uses a few tenths of a "
                                  "percent of CPU during heavy network activity.",
                                  true),
                    "network.processes"),
    };
    // `environment` is moved only after the whole vector has been initialised, so every earlier
    // read of `environment.networkUnit` and `environment.diskHistory` sees it intact.
    return new PopoverContainer(ModuleKind::network, std::move(cards), std::move(environment), {}, parent);
}

// Unlike the network factory, this one takes no unit, clipboard or executor; its cards read the
// disks model alone.
PopoverContainer* makeDisksPopover(DisksViewModel& model, std::int64_t processCount,
                                   SettingBinding showsProcesses, ViewEnvironment environment,
                                   QWidget* parent) {
    std::vector<QWidget*> cards{
        popoverCard(new DisksSummaryCard(model), "disks.summary"),
        popoverCard(new DisksVolumesCard(model), "disks.volumes"),
        popoverCard(new DisksHistoryCard(model, environment.diskHistory.get()), "disks.history"),
        popoverCard(processesCard(new DisksProcesses(model, processCount), showsProcesses,
                                  "Reading processes uses some CPU while the dropdown is open.", false),
                    "disks.processes"),
    };
    // As in the network factory, `environment` is moved last, after `diskHistory` was read for the
    // history card.
    return new PopoverContainer(ModuleKind::disks, std::move(cards), std::move(environment), {}, parent);
}

}  // namespace varnel
