#pragma once

#include "UI/Values/NetworkUnit.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class DiskHistoryViewModel;

/// What a host hands down to every widget it holds: the application's actions, the disk-history
/// view model and the network unit. A default-constructed context is what a widget outside any
/// host sees: the do-nothing actions, no disk history and bytes.
struct UiContext {
    VNActions actions;
    /// Not owned; outlives the widgets that read it. None: no disk history.
    DiskHistoryViewModel* diskHistory = nullptr;
    NetworkUnit networkUnit = NetworkUnit::bytes;
};

}  // namespace varnel
