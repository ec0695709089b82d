/*
 * Builds the warning line for a damaged settings file from a DefaultsRecovery, then hands the line
 * to the log and the recovery to the dashboard model. settingsRecoveryLine joins several pieces:
 * the damage name, an errno name and description for unreadable files, the kept and lost counts,
 * and where the damaged copy went.
 */
#include "App/Settings/SettingsRecovery.h"

#include <cstring>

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
        case DefaultsDamage::empty:
            return "empty";
        case DefaultsDamage::unreadable:
            return "unreadable";
    }
    // Reached only for a value outside the listed enumerators, which is then named as invalid
    // text.
    return "invalid text";
}

std::string settingsRecoveryLine(const DefaultsRecovery& recovery) {
    std::string damage(damageName(recovery.damage));
    // The errno is added only to the unreadable damage, and only when one was recorded (zero means
    // none). When glibc has no name for the number, "errno N" is written instead. The
    // parenthesised description is left out when glibc returns null for it.
    if (recovery.damage == DefaultsDamage::unreadable && recovery.errorNumber != 0) {
        const char* name = ::strerrorname_np(recovery.errorNumber);
        const char* description = ::strerrordesc_np(recovery.errorNumber);
        damage +=
            ": " + std::string(name != nullptr ? name : "errno " + std::to_string(recovery.errorNumber));
        if (description != nullptr) damage += std::string(" (") + description + ")";
    }
    // Without the count of what the file held, the loss is said as what is known of it, never as a
    // number that may be smaller.
    std::string lost;
    // Three cases. A counted loss prints its exact number, even 0. An uncounted loss with members
    // seen prints a lower bound: lostCounted false and lost 1 gives "at least 1 lost". An
    // uncounted loss with nothing seen says the number is unknown.
    if (recovery.lostCounted)
        lost = std::to_string(recovery.lost) + " lost";
    else if (recovery.lost > 0)
        lost = "at least " + std::to_string(recovery.lost) + " lost";
    else
        lost = "an unknown number of settings lost";
    std::string line = "settings file " + recovery.file.string() + " could not be read whole (" + damage +
                       "): " + std::to_string(recovery.kept) + " settings recovered, " + lost + "; ";
    // An empty copy path means moving the file aside failed.
    if (recovery.copy.empty())
        line += "the damaged file could not be moved aside and stays in place";
    else
        line += "the damaged file is kept as " + recovery.copy.string();
    return line;
}

// Each call logs and sets the notice, so keeping this to once per damaged file rests with the
// caller.
void reportSettingsRecovery(const DefaultsRecovery& recovery, DashboardModel& model, const Diagnostics& log) {
    log.warning(settingsRecoveryLine(recovery));
    model.setSettingsFileRecovery(recovery);
}

}  // namespace varnel
