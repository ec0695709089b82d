#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Foundation/Diagnostics.h"
#include "Platform/Desktop/SystemCenters.h"
#include "Platform/Desktop/SystemEvents.h"

namespace varnel {

/// Holds the machine's suspend back while it exists: a logind delay inhibitor's descriptor,
/// closed (releasing the inhibitor) when the object is destroyed.
class SleepDelay {
public:
    explicit SleepDelay(int fd) noexcept : fd_(fd) {}
    ~SleepDelay();
    SleepDelay(const SleepDelay&) = delete;
    SleepDelay& operator=(const SleepDelay&) = delete;

private:
    int fd_;
};

/// The system's events as D-Bus gives them, posted into the application's centres:
/// - logind, the process's own session (`GetSessionByPID`, else the session of `session/auto`):
///   `LockedHint` → screenIsLocked/screenIsUnlocked; `Active` → sessionDidBecomeActive/
///   sessionDidResignActive. The manager's `PrepareForSleep(true)` → willSleep, carrying the
///   delay inhibitor ("sleep", "delay") as its SleepDelay, so the suspend waits for every
///   observer's block; `PrepareForSleep(false)` → didWake, and a new inhibitor is taken.
/// - the session bus's `org.freedesktop.ScreenSaver.ActiveChanged` → screenSaverDidStart/Stop.
/// - power-profiles-daemon's `ActiveProfile` (`org.freedesktop.UPower.PowerProfiles`, else
///   `net.hadess.PowerProfiles`): low-power mode is the profile "power-saver" → powerStateDidChange.
/// - UPower's display device `WarningLevel`: 3 early, 4 or 5 final, anything else none →
///   powerSourcesChanged.
/// There is no display-sleep source: screens never count as asleep.
///
/// The first readings are made in the constructor, each with `firstReadTimeout`; a missing bus or
/// service leaves "not locked, session active, not low power, no warning" and writes one
/// diagnostic line per source. Lives on the main (Qt) thread, where QtDBus delivers its signals;
/// the readers it hands out share its cached values, so they stay valid after it is gone.
class LinuxSystemEvents : public QObject, public SystemEvents {
    Q_OBJECT

public:
    LinuxSystemEvents(SystemCenters centers, QDBusConnection system, QDBusConnection session,
                      std::chrono::milliseconds firstReadTimeout = std::chrono::milliseconds(500),
                      Diagnostics diagnostics = {});
    ~LinuxSystemEvents() override;

    /// Readers over the cached values.
    SystemConditionReaders readers() const override;

    /// Whether a sleep delay inhibitor is held now (not handed to a willSleep notification).
    bool holdsSleepInhibitor() const noexcept { return inhibitor_ != nullptr; }
    /// The object path of the session whose lock and activity are followed; empty when none.
    const QString& sessionPath() const noexcept { return sessionPath_; }

private Q_SLOTS:
    void sessionPropertiesChanged(const QDBusMessage& message);
    void prepareForSleep(const QDBusMessage& message);
    void screenSaverActiveChanged(const QDBusMessage& message);
    void profilesPropertiesChanged(const QDBusMessage& message);
    void displayDevicePropertiesChanged(const QDBusMessage& message);

private:
    struct Values {
        std::optional<bool> isLocked;
        std::optional<bool> isActive;
        bool isLowPowerMode = false;
        BatteryWarningLevel warning = BatteryWarningLevel::none;
    };

    void startLogind();
    void startScreenSaver();
    void startPowerProfiles();
    void startUPower();
    void takeInhibitor();
    void applyLocked(bool locked);
    void applyActive(bool active);
    void report(std::string_view line) const;

    SystemCenters centers_;
    QDBusConnection system_;
    QDBusConnection session_;
    int timeoutMs_;
    Diagnostics diagnostics_;
    std::shared_ptr<Values> values_ = std::make_shared<Values>();
    QString sessionPath_;
    std::unique_ptr<SleepDelay> inhibitor_;
};

/// The UPower `WarningLevel` as the battery warning level: 3 (low) early, 4 (critical) and 5
/// (action) final, anything else none.
BatteryWarningLevel batteryWarningFromUPower(unsigned level) noexcept;

}  // namespace varnel
