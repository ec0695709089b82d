/*
 * Drives a login item service toward the wanted state and reports the state read back afterwards.
 * An item that awaits approval counts as in force.
 */
#include "App/System/LaunchAtLogin.h"

namespace varnel {

namespace {

bool inForce(LoginItemStatus status) {
    return status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
}

}  // namespace

bool LaunchAtLogin::setEnabled(bool wanted) {
    const LoginItemStatus status = service_.status();
    if (wanted && !inForce(status)) {
        // The settings page opens only when registration succeeded and the item still awaits
        // approval.
        if (service_.registerItem() && service_.status() == LoginItemStatus::requiresApproval)
            service_.openSystemSettingsLoginItems();
    } else if (!wanted && inForce(status)) {
        service_.unregisterItem();
    }
    return inForce(service_.status());
}

bool LaunchAtLogin::isEnabled() const { return inForce(service_.status()); }

}  // namespace varnel
