#include "App/Settings/SettingsRecovery.h"

#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

std::string_view damageName(DefaultsDamage damage) noexcept {
    switch (damage) {
        case DefaultsDamage::notAnObject:
            return "not a JSON object";
        case DefaultsDamage::cutShort:
            return "cut short";
        case DefaultsDamage::invalidText:
            return "invalid text";
        case DefaultsDamage::nestedTooDeeply:
            return "nested too deeply";
        case DefaultsDamage::tooLarge:
            return "larger than 1 MiB";
    }
    return "invalid text";
}

std::string settingsRecoveryLine(const DefaultsRecovery& recovery) {
    std::string line = "settings file " + recovery.file.string() + " could not be read whole (" +
                       std::string(damageName(recovery.damage)) + "): " + std::to_string(recovery.kept) +
                       " settings recovered, " + std::to_string(recovery.lost) + " lost; ";
    if (recovery.copy.empty())
        line += "the damaged file could not be moved aside and stays in place";
    else
        line += "the damaged file is kept as " + recovery.copy.string();
    return line;
}

void reportSettingsRecovery(const DefaultsRecovery& recovery, DashboardModel& model, const Diagnostics& log) {
    log.warning(settingsRecoveryLine(recovery));
    model.setSettingsFileRecovery(recovery);
}

}  // namespace varnel
