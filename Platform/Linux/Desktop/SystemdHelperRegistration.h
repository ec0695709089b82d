#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Diagnostics.h"
#include "Platform/Service/HelperRegistration.h"

namespace varnel {

class SystemdHelperRegistration;

/// Waits for the service manager's JobRemoved of the stop jobs it was given.
class SystemdJobWaiter : public QObject {
    Q_OBJECT
public:
    /// `finished(key)` runs when the job at `job` was removed.
    explicit SystemdJobWaiter(std::function<void(const std::string& key)> finished)
        : finished_(std::move(finished)) {}
    void wait(const QString& job, std::string key) { waiting_[job] = std::move(key); }

public Q_SLOTS:
    void removed(const QDBusMessage& signal);

private:
    std::function<void(const std::string&)> finished_;
    std::map<QString, std::string> waiting_;
};

/// The helpers' registration where systemd runs (/run/systemd/system exists): the package's units
/// `<service>.socket` and `<service>.service`, enabled and started through the service manager on
/// the system bus, which asks polkit, and so an administrator, whether that may be done.
///
/// Status (of the socket unit): LoadState "not-found" → notFound; UnitFileState "enabled" or
/// "enabled-runtime" → enabled, "masked" → requiresApproval, "disabled" → notRegistered; anything
/// else (the manager unreachable included) → unknown. Registering checks first that both unit files
/// and the executable the service starts are files root alone can change (else invalidSignature),
/// then EnableUnitFiles and StartUnit(socket, "replace"); a refusal (AccessDenied, or the
/// administrator's dialog dismissed) is deniedByUser, any other failure `unreachable`.
/// Unregistering stops the socket and the service (SIGTERM, on which the fan helper hands the fans
/// back) and disables the unit files.
class SystemdHelperRegistration final : public HelperRegistration {
public:
    explicit SystemdHelperRegistration(QDBusConnection bus = QDBusConnection::systemBus(),
                                       Diagnostics log = Diagnostics());
    ~SystemdHelperRegistration() override;

    /// Whether systemd is the service manager here.
    static bool systemdRuns(const std::string& runtimeFolder = "/run/systemd/system");

    HelperServiceStatus status(const std::string& service) override;
    Outcome registerService(const std::string& service) override;
    Outcome unregister(const std::string& service) override;
    void unregisterAndWait(const std::string& service, std::function<void(Outcome)> done) override;
    void openSystemSettings(const std::string& service) override;

private:
    std::expected<QString, std::int64_t> stop(const std::string& service);
    Outcome disable(const std::string& service);

    QDBusConnection bus_;
    Diagnostics log_;
    std::map<std::string, std::vector<std::function<void(Outcome)>>> waiting_;
    SystemdJobWaiter waiter_;
    bool subscribed_ = false;
};

/// The executable a service unit file starts: the first word of its first ExecStart=, without
/// systemd's prefixes ("-", "@", "+", "!", ":"); empty when there is none.
std::string unitExecutable(const std::string& unitFile);

}  // namespace varnel
