#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "UI/Values/ModuleKind.h"

namespace varnel {

class PreferencesViewModel;

/// Where a dropdown's card column reads and writes its module's card order. Both closures run on the
/// main thread. An empty list is the default order.
struct CardOrderStore {
    std::function<std::vector<std::string>(ModuleKind)> load;
    std::function<void(ModuleKind, const std::vector<std::string>&)> save;

    /// A store over the preferences' `ModuleSettings.cardOrder`: load reads the module's settings;
    /// save writes only a list that differs entry by entry from the stored one (an equal list calls no
    /// observer). Keeps `preferences` alive.
    static CardOrderStore preferences(std::shared_ptr<PreferencesViewModel> preferences);
};

}  // namespace varnel
