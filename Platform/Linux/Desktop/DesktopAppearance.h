#pragma once

#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <functional>

#include "Platform/Desktop/DesktopAppearanceSource.h"

class QDBusMessage;

namespace varnel {

/// The desktop's light or dark preference, which the "System" appearance follows: the desktop
/// portal's `color-scheme` (org.freedesktop.appearance; 1 prefers dark, 0 and 2 do not), read once
/// when made and then followed through the portal's `SettingChanged` signal. Without a session bus
/// or a portal the desktop counts as light. Lives on the main (Qt) thread, where QtDBus delivers
/// its signals.
class DesktopAppearance : public QObject, public DesktopAppearanceSource {
    Q_OBJECT

public:
    explicit DesktopAppearance(QDBusConnection session,
                               std::chrono::milliseconds firstReadTimeout = std::chrono::milliseconds(500));

    bool prefersDark() const noexcept override { return prefersDark_; }

private Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

private:
    void set(bool dark);

    QDBusConnection session_;
    bool prefersDark_ = false;
};

}  // namespace varnel
