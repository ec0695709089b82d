/*
 * Connects a card column's order to the preferences, skipping writes that would not change
 * anything.
 */
#include "UI/Dropdown/CardOrderStore.h"

#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

CardOrderStore CardOrderStore::preferences(std::shared_ptr<PreferencesViewModel> preferences) {
    return {[preferences](ModuleKind kind) { return preferences->settings(kind).cardOrder; },
            [preferences](ModuleKind kind, const std::vector<std::string>& order) {
                // An equal list returns before `update`, so observers never see a write that
                // changes nothing.
                if (preferences->settings(kind).cardOrder == order) return;
                preferences->update(kind, [&order](ModuleSettings& settings) { settings.cardOrder = order; });
            }};
}

}  // namespace varnel
