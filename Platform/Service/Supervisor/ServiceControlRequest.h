#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// What the application asks the supervisor about one service. `approveCommand` asks for the
/// command line with which root approves the service on this supervisor.
enum class ServiceControlCommand { status, register_, unregister, approveCommand };

/// A request on the supervisor's control socket, exactly
/// `{"command": "status" | "register" | "unregister" | "approveCommand", "service": <name>}`; any
/// other key, a missing one, another type or another command text does not decode.
struct ServiceControlRequest {
    ServiceControlCommand command = ServiceControlCommand::status;
    std::string service;

    static std::expected<ServiceControlRequest, MessageDecodingError> fromMessage(const MessageTree& tree);
    MessageTree toMessage() const;

    friend bool operator==(const ServiceControlRequest&, const ServiceControlRequest&) = default;
};

/// A service's status as the application reads it: `requiresApproval` waits for root's answer,
/// `denied` is root's refusal. A reader takes a number beyond these for a wait (an older one
/// reads `denied` as a status it does not know).
enum class ServiceStatus : std::uint8_t {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
    denied = 4
};

/// The error codes of a refused request. 3 and 11 are the ones the application tells apart; the
/// others only mean that it failed.
namespace ServiceControlError {
/// A registry change asked by another user than root or the one at the console.
inline constexpr std::uint64_t notPermitted = 1;
inline constexpr std::uint64_t notFound = 2;
inline constexpr std::uint64_t invalidSignature = 3;
inline constexpr std::uint64_t registryFailed = 5;
/// The login manager did not answer whether the peer sits at the console: nothing was changed,
/// and nothing is said of the peer; asking again may succeed.
inline constexpr std::uint64_t consoleUnanswered = 6;
inline constexpr std::uint64_t deniedByRoot = 11;
}  // namespace ServiceControlError

/// The answers: `{"status": n}`, `{"ok": {}}`, `{"error": code}`, and to `approveCommand`
/// `{"approve": [<argument>, …]}`, the words of root's command line in order.
MessageTree serviceStatusReply(ServiceStatus status);
MessageTree serviceApproveCommandReply(const std::vector<std::string>& command);
MessageTree serviceOkReply();
MessageTree serviceErrorReply(std::uint64_t code);

}  // namespace varnel
