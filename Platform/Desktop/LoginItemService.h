#pragma once

#include "Foundation/LoginItemStatus.h"

namespace varnel {

/// The switch that starts the application at login. `registerItem` and `unregisterItem` return
/// false when they failed; callers read `status` to learn what is in force.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    virtual bool registerItem() = 0;
    virtual bool unregisterItem() = 0;
    /// Opens the desktop's page of login items, where there is one.
    virtual void openSystemSettingsLoginItems() = 0;
};

}  // namespace varnel
