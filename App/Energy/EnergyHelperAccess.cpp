/*
 * Adapts the platform's helper registration and framed helper sessions to the energy controller's
 * interfaces. Registration calls pass the service name through. Each connected HelperSession is
 * wrapped so that requests go out as messages and replies come back decoded.
 */
#include "App/Energy/EnergyHelperAccess.h"

namespace varnel {

namespace {

/// A session of the energy helper over the helpers' framed session.
class ServiceEnergyHelperSession final : public EnergyHelperSession {
public:
    explicit ServiceEnergyHelperSession(std::shared_ptr<HelperSession> session)
        : session_(std::move(session)) {}
    // Destroying the wrapper closes the underlying session, so dropping the last shared reference
    // ends it.
    ~ServiceEnergyHelperSession() override { session_->close(); }

    void send(const KeepEnergyCountersFresh& request, std::function<void(Result)> reply) override {
        // Held across the send: a send that fails at once closes the session inside it.
        const auto session = session_;
        session->send(request.toMessage(), [reply = std::move(reply)](HelperSession::Result result) {
            // A transport failure and a reply that fails to decode both reach the caller as
            // EnergyHelperTransportFailure::failed.
            if (!result) return reply(std::unexpected(EnergyHelperTransportFailure::failed));
            auto decoded = KeepEnergyCountersFreshReply::fromMessage(*result);
            if (!decoded) return reply(std::unexpected(EnergyHelperTransportFailure::failed));
            reply(std::move(*decoded));
        });
    }
    void close() override { session_->close(); }

private:
    std::shared_ptr<HelperSession> session_;
};

}  // namespace

ServiceEnergyHelperRegistration::ServiceEnergyHelperRegistration(HelperRegistration& system,
                                                                 std::string serviceName)
    : system_(system), serviceName_(std::move(serviceName)) {}

Task<void> ServiceEnergyHelperRegistration::unregisterAndWait() {
    // The registration and service name are passed by address, so this object must outlive the
    // wait.
    co_await HelperUnregistered{&system_, &serviceName_};
}

ServiceEnergyHelperConnector::ServiceEnergyHelperConnector(Executor& main, std::string socketPath,
                                                           Diagnostics log)
    : connector_(main, std::move(socketPath), std::move(log)) {}

std::expected<std::shared_ptr<EnergyHelperSession>, std::string> ServiceEnergyHelperConnector::connect(
    std::function<void()> onClose) {
    auto session = connector_.connect(std::move(onClose));
    // A connect error string passes through unchanged; onClose goes straight to the platform
    // session.
    if (!session) return std::unexpected(session.error());
    return std::make_shared<ServiceEnergyHelperSession>(std::move(*session));
}

}  // namespace varnel
