/*
 * Adapts the platform's helper connection and service registration to fan control's interfaces.
 * ServiceFanHelperConnector wraps each HelperSession it opens in a ServiceFanHelperSession. That
 * session turns requests into messages with toMessage and decodes replies with fromMessage, and
 * any transport or decoding failure becomes the single `failed` error.
 * ServiceFanHelperRegistration passes its service name to every call on the system registration
 * and folds the system's statuses and error codes into fan control's smaller enums.
 */
#include "Fans/ServiceFanHelper.h"

namespace varnel {

namespace {

/// A session of the fan helper over the helpers' framed session.
class ServiceFanHelperSession final : public FanHelperSession {
public:
    explicit ServiceFanHelperSession(std::shared_ptr<HelperSession> session) : session_(std::move(session)) {}
    // Once the last shared_ptr to this wrapper goes, the underlying session is closed, so dropping
    // a session also ends it.
    ~ServiceFanHelperSession() override { session_->close(); }

    void send(const FanHelperRequest& request, std::function<void(Result)> reply) override {
        // Held across the send: a send that fails at once closes the session inside it.
        const auto session = session_;
        session->send(request.toMessage(),
                      [reply = std::move(reply)](HelperSession::Result result) { reply(decoded(result)); });
    }
    std::optional<FanHelperReply> sendAndWait(const FanHelperRequest& request) override {
        const auto session = session_;
        // A reply that arrives but does not decode is reported as nullopt, exactly like a timeout.
        const auto result = decoded(session->sendAndWait(request.toMessage()));
        if (!result) return std::nullopt;
        return *result;
    }
    void close() override { session_->close(); }

private:
    // An error from the session and an undecodable message both map to `failed`, so callers cannot
    // tell them apart.
    static Result decoded(const HelperSession::Result& result) {
        if (!result) return std::unexpected(FanHelperTransportFailure::failed);
        auto reply = FanHelperReply::fromMessage(*result);
        if (!reply) return std::unexpected(FanHelperTransportFailure::failed);
        return std::move(*reply);
    }

    std::shared_ptr<HelperSession> session_;
};

}  // namespace

ServiceFanHelperConnector::ServiceFanHelperConnector(Executor& main, std::string socketPath, Diagnostics log)
    : connector_(main, std::move(socketPath), std::move(log)) {}

std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> ServiceFanHelperConnector::connect(
    std::function<void()> onClose) {
    // onClose goes straight to the platform connector, which alone decides when it runs.
    auto session = connector_.connect(std::move(onClose));
    // A helper end that is not root's alone is no helper at all.
    if (!session) return std::unexpected(FanHelperConnectError::unavailable);
    // Every connect failure becomes `unavailable`; this connector never returns `refused`.
    return std::make_shared<ServiceFanHelperSession>(std::move(*session));
}

// Codes other than the two named constants, including zero or negative ones, become `other`.
FanHelperRegistrationError fanRegistrationError(std::int64_t code) {
    if (code == HelperRegistrationError::invalidSignature)
        return FanHelperRegistrationError::invalidSignature;
    if (code == HelperRegistrationError::deniedByUser) return FanHelperRegistrationError::deniedByUser;
    return FanHelperRegistrationError::other;
}

ServiceFanHelperRegistration::ServiceFanHelperRegistration(HelperRegistration& system,
                                                           std::string serviceName)
    : system_(system), serviceName_(std::move(serviceName)) {}

FanHelperRegistrationStatus ServiceFanHelperRegistration::status() const {
    // Both `notRegistered` and the system's `unknown` fall out of the switch to the single return
    // below.
    switch (system_.status(serviceName_)) {
        case HelperServiceStatus::enabled:
            return FanHelperRegistrationStatus::enabled;
        case HelperServiceStatus::requiresApproval:
            return FanHelperRegistrationStatus::requiresApproval;
        case HelperServiceStatus::denied:
            return FanHelperRegistrationStatus::denied;
        case HelperServiceStatus::notFound:
            return FanHelperRegistrationStatus::notFound;
        case HelperServiceStatus::notRegistered:
        case HelperServiceStatus::unknown:
            break;
    }
    return FanHelperRegistrationStatus::notRegistered;
}

std::expected<void, FanHelperRegistrationError> ServiceFanHelperRegistration::registerHelper() {
    // The if-initialiser keeps `outcome` scoped to the check; only its error code is passed on.
    if (auto outcome = system_.registerService(serviceName_); !outcome)
        return std::unexpected(fanRegistrationError(outcome.error()));
    return {};
}

std::expected<void, FanHelperRegistrationError> ServiceFanHelperRegistration::unregister() {
    if (auto outcome = system_.unregister(serviceName_); !outcome)
        return std::unexpected(fanRegistrationError(outcome.error()));
    return {};
}

Task<void> ServiceFanHelperRegistration::unregisterAndWait() {
    // The awaitable holds pointers to the system registration and to this object's name, so this
    // registration must outlive the task until it finishes.
    co_await HelperUnregistered{&system_, &serviceName_};
}

// Only the service name is passed; which settings open is left to the system.
void ServiceFanHelperRegistration::openSystemSettings() { system_.openSystemSettings(serviceName_); }

}  // namespace varnel
