#pragma once

#include <cstdint>
#include <expected>

#include "Foundation/Task.h"

namespace varnel {

/// Where the fan helper's service registration stands: `requiresApproval` waits for an answer,
/// `denied` was refused.
enum class FanHelperRegistrationStatus : std::uint8_t {
    notRegistered,
    enabled,
    requiresApproval,
    notFound,
    denied
};

/// Why registering (or unregistering) the fan helper failed.
enum class FanHelperRegistrationError : std::uint8_t { invalidSignature, deniedByUser, other };

/// The fan helper's service registration: the privileged helper is registered with the system
/// before the application may connect to it. Main thread only.
class FanHelperRegistration {
public:
    virtual ~FanHelperRegistration() = default;

    /// The registration's state now.
    virtual FanHelperRegistrationStatus status() const = 0;
    /// Registers the helper ("register" is a word C++ keeps for itself).
    virtual std::expected<void, FanHelperRegistrationError> registerHelper() = 0;
    virtual std::expected<void, FanHelperRegistrationError> unregister() = 0;
    /// Unregisters the helper and finishes once the system has let it go; runs on the main executor.
    virtual Task<void> unregisterAndWait() = 0;
    /// Shows the system's settings where the user approves background helpers.
    virtual void openSystemSettings() = 0;
};

}  // namespace varnel
