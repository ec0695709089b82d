/*
 * Registers, inspects and removes a helper's socket and service units by calling the systemd
 * manager over D-Bus. Small helpers build unit names and manager calls that allow interactive
 * authorization, and map error names to registration errors; unitProperty reads a property by
 * loading the unit and asking its object. registerService checks the unit files and the executable
 * before enabling and starting. unregister stops and disables at once, while unregisterAndWait
 * stores its callback in waiting_ until SystemdJobWaiter sees JobRemoved for the service's stop
 * job, after which the units are disabled and each waiting callback gets that one outcome.
 */
#include "Platform/Linux/Desktop/SystemdHelperRegistration.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <climits>
#include <filesystem>
#include <fstream>

#include "Platform/Service/TrustedFile.h"

namespace varnel {

namespace {

const QString manager = QStringLiteral("org.freedesktop.systemd1");
const QString managerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString managerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString unitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");

// For example, ("fan", "socket") gives "fan.socket".
QString unit(const std::string& service, const char* kind) {
    return QString::fromStdString(service) + QLatin1Char('.') + QLatin1String(kind);
}

QDBusMessage managerCall(const char* method, const QList<QVariant>& arguments) {
    auto call = QDBusMessage::createMethodCall(manager, managerPath, managerInterface, QLatin1String(method));
    call.setArguments(arguments);
    // polkit may ask an administrator: the call waits for the answer.
    call.setInteractiveAuthorizationAllowed(true);
    return call;
}

/// What a failed call means for the registration.
std::int64_t failureCode(const QDBusMessage& reply) {
    const auto name = reply.errorName();
    // Authorization refusals, a dismissed dialog included, are deniedByUser; any other error name,
    // a timeout among them, is unreachable.
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
        name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
        name == QLatin1String("org.freedesktop.PolicyKit1.Error.NotAuthorized") ||
        name == QLatin1String("org.freedesktop.PolicyKit1.Error.Cancelled"))
        return HelperRegistrationError::deniedByUser;
    return HelperRegistrationError::unreachable;
}

/// A unit's property as text, or nullopt when the manager does not answer.
std::optional<QString> unitProperty(QDBusConnection& bus, const QString& name, const char* property) {
    // LoadUnit answers the unit's object path, whose Properties interface is then asked; an error
    // reply or an empty answer gives nullopt.
    const auto loaded = bus.call(managerCall("LoadUnit", {name}));
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty()) return std::nullopt;
    const auto path = loaded.arguments().front().value<QDBusObjectPath>().path();
    auto get = QDBusMessage::createMethodCall(
        manager, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({unitInterface, QLatin1String(property)});
    const auto reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // The reply holds a variant, whose value is converted to text.
    return reply.arguments().front().value<QDBusVariant>().variant().toString();
}

}  // namespace

std::string unitExecutable(const std::string& unitFile) {
    std::ifstream file(unitFile);
    for (std::string line; std::getline(file, line);) {
        const auto start = line.find_first_not_of(" \t");
        // Leading blanks are skipped before "ExecStart=" (10 characters) is matched exactly, and
        // only the first such line counts.
        if (start == std::string::npos || line.compare(start, 10, "ExecStart=") != 0) continue;
        auto command = line.substr(start + 10);
        // The set also holds blanks, so spaces after '=' are skipped. For example,
        // "ExecStart=-@/usr/bin/h --x" gives "/usr/bin/h", and a line of only prefixes gives
        // empty.
        const auto first = command.find_first_not_of(" \t-@+!:");
        if (first == std::string::npos) return {};
        command = command.substr(first);
        return command.substr(0, command.find_first_of(" \t"));
    }
    return {};
}

void SystemdJobWaiter::removed(const QDBusMessage& signal) {
    const auto arguments = signal.arguments();
    // JobRemoved carries the job's id and then its object path; only the path is matched against
    // the jobs given to wait.
    if (arguments.size() < 2) return;
    const auto found = waiting_.find(arguments[1].value<QDBusObjectPath>().path());
    if (found == waiting_.end()) return;
    // The entry is erased before finished_ runs, so a callback that calls wait again starts
    // afresh.
    const auto key = std::move(found->second);
    waiting_.erase(found);
    finished_(key);
}

SystemdHelperRegistration::SystemdHelperRegistration(QDBusConnection bus, Diagnostics log)
    : bus_(std::move(bus)), log_(std::move(log)), waiter_([this](const std::string& service) {
          // The helper has ended: the units can be disabled.
          const auto outcome = disable(service);
          // The callbacks are moved out and the entry erased before they run, so several waits for
          // one service share one disable, and a callback that waits again starts a new list.
          auto waiting = std::move(waiting_[service]);
          waiting_.erase(service);
          for (auto& done : waiting)
              if (done) done(outcome);
      }) {}

SystemdHelperRegistration::~SystemdHelperRegistration() = default;

// Only the folder's existence is checked; any error counts as false.
bool SystemdHelperRegistration::systemdRuns(const std::string& runtimeFolder) {
    std::error_code error;
    return std::filesystem::is_directory(runtimeFolder, error);
}

HelperServiceStatus SystemdHelperRegistration::status(const std::string& service) {
    const auto socket = unit(service, "socket");
    const auto loadState = unitProperty(bus_, socket, "LoadState");
    // No answer from the manager reads as unknown, not as an error.
    if (!loadState) return HelperServiceStatus::unknown;
    if (*loadState == QLatin1String("not-found")) return HelperServiceStatus::notFound;
    const auto fileState = unitProperty(bus_, socket, "UnitFileState").value_or(QString());
    if (fileState == QLatin1String("enabled") || fileState == QLatin1String("enabled-runtime"))
        return HelperServiceStatus::enabled;
    if (fileState == QLatin1String("masked")) return HelperServiceStatus::requiresApproval;
    if (fileState == QLatin1String("disabled")) return HelperServiceStatus::notRegistered;
    return HelperServiceStatus::unknown;
}

HelperRegistration::Outcome SystemdHelperRegistration::registerService(const std::string& service) {
    const QStringList units{unit(service, "socket"), unit(service, "service")};
    // The units and what they start must be root's alone, as the helper requires of its peer.
    std::string serviceFile;
    for (const auto& name : units) {
        const auto path = unitProperty(bus_, name, "FragmentPath");
        // No answer aborts before anything is enabled.
        if (!path) return std::unexpected(HelperRegistrationError::unreachable);
        // An empty FragmentPath, a unit without a file, is refused like a file that is not
        // trusted.
        if (path->isEmpty() || !isTrustedFile(path->toStdString())) {
            log_.warning("helper unit " + name.toStdString() + " is not root's alone");
            return std::unexpected(HelperRegistrationError::invalidSignature);
        }
        // The service unit comes second, so the loop ends with its file, the one searched for
        // ExecStart.
        serviceFile = path->toStdString();
    }
    const auto executable = unitExecutable(serviceFile);
    if (executable.empty() || !isTrustedFile(executable)) {
        log_.warning("helper executable " + executable + " is not root's alone");
        return std::unexpected(HelperRegistrationError::invalidSignature);
    }
    // The arguments are the unit files, runtime false and force false. INT_MAX as the timeout lets
    // the call wait out an administrator's dialog.
    const auto enabled =
        bus_.call(managerCall("EnableUnitFiles", {units, false, false}), QDBus::Block, INT_MAX);
    if (enabled.type() != QDBusMessage::ReplyMessage) return std::unexpected(failureCode(enabled));
    // Only the socket unit (units.front()) is started here.
    const auto started = bus_.call(managerCall("StartUnit", {units.front(), QStringLiteral("replace")}),
                                   QDBus::Block, INT_MAX);
    if (started.type() != QDBusMessage::ReplyMessage) return std::unexpected(failureCode(started));
    return {};
}

std::expected<QString, std::int64_t> SystemdHelperRegistration::stop(const std::string& service) {
    QString job;
    // The socket stops before the service. A failure returns at once, possibly with the socket
    // already stopped; job ends as the service's stop job, the last one of the loop.
    for (const char* kind : {"socket", "service"}) {
        const auto stopped = bus_.call(
            managerCall("StopUnit", {unit(service, kind), QStringLiteral("replace")}), QDBus::Block, INT_MAX);
        if (stopped.type() != QDBusMessage::ReplyMessage || stopped.arguments().isEmpty())
            return std::unexpected(failureCode(stopped));
        job = stopped.arguments().front().value<QDBusObjectPath>().path();
    }
    // The service's stop job: it ends once the helper has.
    return job;
}

HelperRegistration::Outcome SystemdHelperRegistration::disable(const std::string& service) {
    const QStringList units{unit(service, "socket"), unit(service, "service")};
    const auto disabled = bus_.call(managerCall("DisableUnitFiles", {units, false}), QDBus::Block, INT_MAX);
    if (disabled.type() != QDBusMessage::ReplyMessage) return std::unexpected(failureCode(disabled));
    return {};
}

HelperRegistration::Outcome SystemdHelperRegistration::unregister(const std::string& service) {
    // The stop jobs are not waited for: the units are disabled right after both stops are
    // answered.
    if (auto stopped = stop(service); !stopped) return std::unexpected(stopped.error());
    return disable(service);
}

void SystemdHelperRegistration::unregisterAndWait(const std::string& service,
                                                  std::function<void(Outcome)> done) {
    // Subscribed and connected before the stop, so that its JobRemoved cannot pass unseen.
    if (!subscribed_) {
        // The reply to Subscribe is not checked, and subscribed_ records only whether connect
        // succeeded, so a failed connect repeats both on the next call.
        bus_.call(managerCall("Subscribe", {}));
        subscribed_ = bus_.connect(manager, managerPath, managerInterface, QStringLiteral("JobRemoved"),
                                   &waiter_, SLOT(removed(QDBusMessage)));
    }
    auto job = stop(service);
    if (!job) {
        // A failed stop answers at once and leaves nothing to wait for; a null `done` is allowed.
        if (done) done(std::unexpected(job.error()));
        return;
    }
    // Callbacks queue under the service name, and all of them get the outcome of the one disable.
    waiting_[service].push_back(std::move(done));
    // The waiter is keyed by the job path, so a second wait on the same path replaces the earlier
    // key.
    waiter_.wait(*job, service);
}

void SystemdHelperRegistration::openSystemSettings(const std::string& service) {
    const QStringList units{unit(service, "socket"), unit(service, "service")};
    // Asks polkit again without waiting; the next status read tells what the administrator did.
    bus_.asyncCall(managerCall("EnableUnitFiles", {units, false, false}), INT_MAX);
    bus_.asyncCall(managerCall("StartUnit", {units.front(), QStringLiteral("replace")}), INT_MAX);
}

}  // namespace varnel
