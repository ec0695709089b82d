/*
 * Decides what the login item needs at this launch: four early outs on the build pair and the
 * earlier switch, then a switch on the item's current status.
 */
#include "Updates/LoginItemAfterUpdate.h"

namespace varnel {

LoginItemAfterUpdate loginItemAfterUpdate(const std::optional<std::string_view>& previousBuild,
                                          std::string_view currentBuild, bool wasEnabled,
                                          LoginItemStatus status) {
    if (!previousBuild || currentBuild.empty() || *previousBuild == currentBuild || !wasEnabled)
        return LoginItemAfterUpdate::none;
    switch (status) {
        case LoginItemStatus::notRegistered:
            return LoginItemAfterUpdate::reRegister;
        case LoginItemStatus::enabled:
        case LoginItemStatus::requiresApproval:
            return LoginItemAfterUpdate::none;
        case LoginItemStatus::notFound:
            // A status outside the named four also leaves the switch and gets the note, as
            // notFound does.
            break;
    }
    return LoginItemAfterUpdate::showNote;
}

}  // namespace varnel
