/*
 * Turns D-Bus state and signals from logind, the screen saver, power-profiles-daemon and UPower
 * into notifications posted on the application's centres, and keeps the latest readings in one
 * shared Values block. The constructor runs the four start steps in turn. Each one connects the
 * signal it follows, makes a blocking first reading with the configured timeout, and writes a
 * diagnostic line when a bus or service is missing. Most slots compare new values with the cached
 * ones and post only on a change; the screen saver and battery warning post on every signal that
 * carries a value. The sleep path hands logind's delay inhibitor to the willSleep notification and
 * takes a fresh one on wake.
 */
#include "Platform/Linux/Desktop/LinuxSystemEvents.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>
#include <string>
#include <utility>

namespace varnel {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString propertiesChanged = QStringLiteral("PropertiesChanged");
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString upowerDevice = QStringLiteral("org.freedesktop.UPower.Device");

// Candidate power-profiles names, tried in array order. The first that answers supplies the first
// reading, but signals from both are followed.
struct ProfilesService {
    QString service, path;
};
const ProfilesService profilesServices[] = {
    {QStringLiteral("org.freedesktop.UPower.PowerProfiles"),
     QStringLiteral("/org/freedesktop/UPower/PowerProfiles")},
    {QStringLiteral("net.hadess.PowerProfiles"), QStringLiteral("/net/hadess/PowerProfiles")},
};

/// The reply of a blocking call, or the error text.
struct Reply {
    // ok() holds only for a method reply. An error reply, including a timed-out call, fails it and
    // carries an error name for error().
    QDBusMessage message;
    bool ok() const { return message.type() == QDBusMessage::ReplyMessage; }
    std::string error() const {
        // The error name is what reports show, for example "org.freedesktop.DBus.Error.NoServer"
        // for the not-connected case below. "no reply" stands in only when the name is empty.
        const QString text = message.errorName().isEmpty() ? QStringLiteral("no reply") : message.errorName();
        return text.toStdString();
    }
};

Reply call(QDBusConnection& bus, QDBusMessage request, int timeoutMs) {
    // Without a connection no call is attempted. A built error reply lets callers report this case
    // the same way as a failed call.
    if (!bus.isConnected()) {
        return Reply{QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                               QStringLiteral("not connected"))};
    }
    return Reply{bus.call(request, QDBus::Block, timeoutMs)};
}

/// The value of a property, or none with `error` set.
std::optional<QVariant> getProperty(QDBusConnection& bus, const QString& service, const QString& path,
                                    const QString& interface, const QString& name, int timeoutMs,
                                    std::string& error) {
    // Properties.Get(interface, name) returns its value wrapped in a variant, which is unwrapped
    // through QDBusVariant. `error` is written only on failure, so on success the caller keeps its
    // earlier text.
    QDBusMessage request =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QStringLiteral("Get"));
    request << interface << name;
    const Reply reply = call(bus, request, timeoutMs);
    if (!reply.ok() || reply.message.arguments().isEmpty()) {
        error = reply.error();
        return std::nullopt;
    }
    return qvariant_cast<QDBusVariant>(reply.message.arguments().first()).variant();
}

/// The changed properties of a PropertiesChanged signal of `interface`, with the invalidated
/// names; false when the message is of another interface or malformed.
bool readPropertiesChanged(const QDBusMessage& message, const QString& interface, QVariantMap& changed,
                           QStringList& invalidated) {
    // The signal's arguments are (interface, a{sv} changed, as invalidated). The map comes as a
    // QDBusArgument, hence qdbus_cast. `invalidated` is filled only when a third argument exists.
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != interface) return false;
    changed = qdbus_cast<QVariantMap>(arguments.at(1));
    if (arguments.size() > 2) invalidated = qdbus_cast<QStringList>(arguments.at(2));
    return true;
}

// Only the exact string "power-saver" counts. "balanced", "performance" or a non-string value all
// give false.
bool isPowerSaver(const QVariant& profile) { return profile.toString() == QStringLiteral("power-saver"); }

void postNamed(NotificationCenter& center, std::string_view name) { center.post(std::string(name)); }

}  // namespace

BatteryWarningLevel batteryWarningFromUPower(unsigned level) noexcept {
    switch (level) {
        case 3:
            return BatteryWarningLevel::early;
        case 4:
        case 5:
            return BatteryWarningLevel::final;
        default:
            return BatteryWarningLevel::none;
    }
}

// A negative descriptor owns nothing and is left alone.
SleepDelay::~SleepDelay() {
    if (fd_ >= 0) ::close(fd_);
}

// The first-read timeout is also used for every later blocking call: re-reads in the session slot
// and taking the inhibitor again on wake.
LinuxSystemEvents::LinuxSystemEvents(SystemCenters centers, QDBusConnection system, QDBusConnection session,
                                     std::chrono::milliseconds firstReadTimeout, Diagnostics diagnostics)
    : centers_(centers),
      system_(std::move(system)),
      session_(std::move(session)),
      timeoutMs_(static_cast<int>(firstReadTimeout.count())),
      diagnostics_(std::move(diagnostics)) {
    startLogind();
    startScreenSaver();
    startPowerProfiles();
    startUPower();
}

LinuxSystemEvents::~LinuxSystemEvents() = default;

SystemConditionReaders LinuxSystemEvents::readers() const {
    // Each closure holds its own copy of the shared pointer, so the readers keep Values alive
    // after this object is gone.
    const std::shared_ptr<Values> values = values_;
    return {.isLowPowerMode = [values] { return values->isLowPowerMode; },
            .batteryWarning = [values] { return values->warning; },
            .session =
                [values] {
                    // isLocked and isActive stay unset when logind never gave a reading.
                    return SessionState{values->isLocked, values->isActive};
                },
            .areScreensAsleep = [] { return false; }};
}

void LinuxSystemEvents::report(std::string_view line) const { diagnostics_.warning(line); }

void LinuxSystemEvents::startLogind() {
    // Without a system bus no session is followed, PrepareForSleep is not connected and no
    // inhibitor is taken.
    if (!system_.isConnected()) {
        report("login session: no system bus; the screen counts as unlocked and the session as active");
        report("sleep notices: no system bus; sleep and wake are not seen");
        return;
    }
    // The process's own session; a process outside any session (a service, a container) follows
    // the session logind picks for its user.
    QDBusMessage byPID = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager,
                                                        QStringLiteral("GetSessionByPID"));
    byPID << static_cast<quint32>(::getpid());
    Reply reply = call(system_, byPID, timeoutMs_);
    std::string error;
    if (reply.ok() && !reply.message.arguments().isEmpty()) {
        sessionPath_ = qvariant_cast<QDBusObjectPath>(reply.message.arguments().first()).path();
    } else {
        // Fallback chain: session/auto's Id, then GetSession(Id). `error` ends up holding the last
        // failing step's text, which is what the report below shows.
        error = reply.error();
        const std::optional<QVariant> id =
            getProperty(system_, login1Service, QStringLiteral("/org/freedesktop/login1/session/auto"),
                        login1Session, QStringLiteral("Id"), timeoutMs_, error);
        if (id) {
            QDBusMessage byID = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager,
                                                               QStringLiteral("GetSession"));
            byID << id->toString();
            reply = call(system_, byID, timeoutMs_);
            if (reply.ok() && !reply.message.arguments().isEmpty())
                sessionPath_ = qvariant_cast<QDBusObjectPath>(reply.message.arguments().first()).path();
            else
                error = reply.error();
        }
    }
    if (sessionPath_.isEmpty()) {
        report("login session: " + error + "; the screen counts as unlocked and the session as active");
    } else {
        // The signal is connected before the first readings, so a change made while they run still
        // arrives as a signal. A failed reading leaves its value unset and is not reported.
        system_.connect(login1Service, sessionPath_, propertiesInterface, propertiesChanged, this,
                        SLOT(sessionPropertiesChanged(QDBusMessage)));
        if (const auto locked = getProperty(system_, login1Service, sessionPath_, login1Session,
                                            QStringLiteral("LockedHint"), timeoutMs_, error))
            values_->isLocked = locked->toBool();
        if (const auto active = getProperty(system_, login1Service, sessionPath_, login1Session,
                                            QStringLiteral("Active"), timeoutMs_, error))
            values_->isActive = active->toBool();
    }
    // Followed even when no session was found, because sleep notices do not depend on the session.
    system_.connect(login1Service, login1Path, login1Manager, QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(QDBusMessage)));
    takeInhibitor();
    if (!inhibitor_) report("sleep notices: no delay inhibitor; the history may not be written before sleep");
}

void LinuxSystemEvents::takeInhibitor() {
    // At most one inhibitor is held at a time.
    if (inhibitor_) return;
    QDBusMessage request =
        QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, QStringLiteral("Inhibit"));
    // Inhibit(what, who, why, mode). In "delay" mode logind holds the suspend back until the
    // returned descriptor is closed.
    request << QStringLiteral("sleep") << QStringLiteral("Varnel Zuvuz")
            << QStringLiteral("Writing the history before sleep") << QStringLiteral("delay");
    const Reply reply = call(system_, request, timeoutMs_);
    if (!reply.ok() || reply.message.arguments().isEmpty()) return;
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.message.arguments().first());
    if (!descriptor.isValid()) return;
    // The reply's descriptor is closed with it: keep a duplicate of our own.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // If duplication fails, no inhibitor is held. The caller's report, or the next wake, is what
    // follows.
    if (fd >= 0) inhibitor_ = std::make_unique<SleepDelay>(fd);
}

void LinuxSystemEvents::applyLocked(bool locked) {
    // Posts only on a change. The first value after an unset reading always posts, because an
    // empty optional never equals a bool.
    if (values_->isLocked == locked) return;
    values_->isLocked = locked;
    postNamed(centers_.distributed,
              locked ? SystemNotification::screenIsLocked : SystemNotification::screenIsUnlocked);
}

void LinuxSystemEvents::applyActive(bool active) {
    // Same rule as applyLocked, but these notifications go to the workspace centre rather than the
    // distributed one.
    if (values_->isActive == active) return;
    values_->isActive = active;
    postNamed(centers_.workspace, active ? SystemNotification::sessionDidBecomeActive
                                         : SystemNotification::sessionDidResignActive);
}

void LinuxSystemEvents::sessionPropertiesChanged(const QDBusMessage& message) {
    QVariantMap changed;
    QStringList invalidated;
    if (!readPropertiesChanged(message, login1Session, changed, invalidated)) return;
    std::string error;
    // A changed value wins. A name that is only invalidated is read again with a blocking Get; a
    // name that is neither yields nothing. Example: changed={} with invalidated=["LockedHint"]
    // costs one Get, after which applyLocked runs.
    const auto value = [&](const QString& name) -> std::optional<QVariant> {
        if (changed.contains(name)) return changed.value(name);
        if (invalidated.contains(name))
            return getProperty(system_, login1Service, sessionPath_, login1Session, name, timeoutMs_, error);
        return std::nullopt;
    };
    if (const auto locked = value(QStringLiteral("LockedHint"))) applyLocked(locked->toBool());
    if (const auto active = value(QStringLiteral("Active"))) applyActive(active->toBool());
}

void LinuxSystemEvents::prepareForSleep(const QDBusMessage& message) {
    if (message.arguments().isEmpty()) return;
    // The argument is true just before suspend and false after resume.
    if (message.arguments().first().toBool()) {
        Notification notification;
        notification.name = std::string(SystemNotification::willSleep);
        // Moving the inhibitor out leaves inhibitor_ null until wake. Without one, willSleep is
        // posted with no delay key and the suspend does not wait.
        if (inhibitor_) {
            // Every queued delivery holds the notification; the last one to finish releases it.
            notification.userInfo.emplace(std::string(SystemNotification::sleepDelayKey),
                                          std::shared_ptr<SleepDelay>(std::move(inhibitor_)));
        }
        centers_.workspace.post(std::move(notification));
    } else {
        postNamed(centers_.workspace, SystemNotification::didWake);
        // A fresh inhibitor for the next suspend. If this fails, the next sleep notice carries
        // none.
        takeInhibitor();
    }
}

void LinuxSystemEvents::startScreenSaver() {
    if (!session_.isConnected()) {
        report("screen saver: no session bus; the screen saver counts as stopped");
        return;
    }
    // Desktops publish the interface under either path.
    for (const QString& path :
         {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
        // An empty service name matches any sender, since each desktop's screen saver runs under
        // its own bus name.
        session_.connect(QString(), path, QStringLiteral("org.freedesktop.ScreenSaver"),
                         QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(QDBusMessage)));
    }
}

void LinuxSystemEvents::screenSaverActiveChanged(const QDBusMessage& message) {
    if (message.arguments().isEmpty()) return;
    // Posts on every signal, even when the value repeats.
    postNamed(centers_.distributed, message.arguments().first().toBool()
                                        ? SystemNotification::screenSaverDidStart
                                        : SystemNotification::screenSaverDidStop);
}

void LinuxSystemEvents::startPowerProfiles() {
    // Stays "no system bus" when the loop breaks at once. Otherwise it holds the last candidate's
    // failure text.
    std::string error = "no system bus";
    bool found = false;
    for (const ProfilesService& candidate : profilesServices) {
        if (!system_.isConnected()) break;
        // Every candidate is connected, even after one has been read, so signals arrive from
        // whichever daemon name is present.
        system_.connect(candidate.service, candidate.path, propertiesInterface, propertiesChanged, this,
                        SLOT(profilesPropertiesChanged(QDBusMessage)));
        if (found) continue;
        // For both candidates the property interface has the same name as the service.
        if (const auto profile = getProperty(system_, candidate.service, candidate.path, candidate.service,
                                             QStringLiteral("ActiveProfile"), timeoutMs_, error)) {
            values_->isLowPowerMode = isPowerSaver(*profile);
            found = true;
        }
    }
    if (!found) report("power profiles: " + error + "; low power mode counts as off");
}

void LinuxSystemEvents::profilesPropertiesChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.isEmpty()) return;
    QVariantMap changed;
    QStringList invalidated;
    // The interface is taken from the message itself, so PropertiesChanged from either daemon's
    // interface passes the check.
    if (!readPropertiesChanged(message, arguments.first().toString(), changed, invalidated)) return;
    const auto profile = changed.constFind(QStringLiteral("ActiveProfile"));
    if (profile == changed.constEnd()) return;
    const bool lowPower = isPowerSaver(*profile);
    // Only a change of low-power state is posted; a switch such as "balanced" to "performance" is
    // not.
    if (lowPower == values_->isLowPowerMode) return;
    values_->isLowPowerMode = lowPower;
    postNamed(centers_.process, SystemNotification::powerStateDidChange);
}

void LinuxSystemEvents::startUPower() {
    std::string error = "no system bus";
    if (system_.isConnected()) {
        system_.connect(upowerService, displayDevicePath, propertiesInterface, propertiesChanged, this,
                        SLOT(displayDevicePropertiesChanged(QDBusMessage)));
        if (const auto level = getProperty(system_, upowerService, displayDevicePath, upowerDevice,
                                           QStringLiteral("WarningLevel"), timeoutMs_, error)) {
            // WarningLevel is read as an unsigned integer and mapped by batteryWarningFromUPower.
            values_->warning = batteryWarningFromUPower(level->toUInt());
            // A successful reading returns early, before the diagnostic line.
            return;
        }
    }
    report("battery warning: " + error + "; no battery warning");
}

void LinuxSystemEvents::displayDevicePropertiesChanged(const QDBusMessage& message) {
    QVariantMap changed;
    QStringList invalidated;
    // Only values present in the changed map are used. An invalidated WarningLevel is not read
    // again, unlike the session properties.
    if (!readPropertiesChanged(message, upowerDevice, changed, invalidated)) return;
    const auto level = changed.constFind(QStringLiteral("WarningLevel"));
    if (level == changed.constEnd()) return;
    // The cache is updated and powerSourcesChanged posted on each signal carrying WarningLevel,
    // even when the level is unchanged.
    values_->warning = batteryWarningFromUPower(level->toUInt());
    postNamed(centers_.distributed, SystemNotification::powerSourcesChanged);
}

}  // namespace varnel
