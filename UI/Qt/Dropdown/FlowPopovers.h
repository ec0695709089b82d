#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include "UI/Dropdown/ViewEnvironment.h"

#include "UI/Dropdown/SettingBinding.h"

namespace varnel {

class Clipboard;
class Executor;
class NetworkViewModel;
class DisksViewModel;
class PopoverContainer;

/// The network dropdown: in the container of kind `network`, the cards "network.summary",
/// "network.history", "network.interfaces" and "network.processes" in that default order, each
/// reading the model in the environment's network unit. Main thread.
PopoverContainer* makeNetworkPopover(NetworkViewModel& model, bool publicAddressEnabled,
                                     std::int64_t processCount, SettingBinding showsProcesses,
                                     ViewEnvironment environment, Clipboard& clipboard, Executor& executor,
                                     QWidget* parent = nullptr);

/// The disks dropdown: in the container of kind `disks`, the cards "disks.summary", "disks.volumes",
/// "disks.history" and "disks.processes" in that default order. Main thread.
PopoverContainer* makeDisksPopover(DisksViewModel& model, std::int64_t processCount,
                                   SettingBinding showsProcesses, ViewEnvironment environment,
                                   QWidget* parent = nullptr);

}  // namespace varnel
