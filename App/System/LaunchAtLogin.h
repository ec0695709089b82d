#pragma once

#include "Platform/Desktop/LoginItemService.h"

namespace varnel {

/// The launch-at-login switch over a login item service.
class LaunchAtLogin {
public:
    explicit LaunchAtLogin(LoginItemService& service) : service_(service) {}

    /// Registers or unregisters the item when its status does not match `wanted` (a failure is
    /// dropped; when registering leaves it awaiting approval, the settings page is opened). Returns
    /// whether launch at login is now in force: enabled or awaiting approval.
    bool setEnabled(bool wanted);
    /// Whether launch at login is in force now.
    bool isEnabled() const;
    LoginItemService& service() const { return service_; }

private:
    LoginItemService& service_;
};

}  // namespace varnel
