/*
 * Keeps the desktop's dark preference in step with the settings portal. The constructor subscribes
 * to SettingChanged and then reads color-scheme once with a blocking call, and settingChanged
 * filters the signal down to that one key. Both paths pass the value through prefersDark, which
 * unwraps and interprets it, and set reports only real changes through onChange.
 */
#include "Platform/Linux/Desktop/DesktopAppearance.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>
#include <optional>

namespace varnel {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Whether a color-scheme value prefers dark; none when it is no number. The value may arrive
// wrapped in variants (Read answers a variant holding a variant).
std::optional<bool> prefersDark(QVariant value) {
    // Unwraps every level of QDBusVariant. A Read reply of variant(variant(1)) takes two passes
    // and gives true; 0, 2 or any other number gives false.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return scheme == 1;
}

}  // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection session, std::chrono::milliseconds firstReadTimeout)
    : session_(std::move(session)) {
    if (!session_.isConnected()) return;
    // The subscription is made before the Read, so a change signalled after the first value
    // arrives is still seen.
    session_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QDBusMessage)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // Blocks the calling thread for at most firstReadTimeout; an error reply or a timeout leaves
    // the preference at light.
    const QDBusMessage reply = session_.call(call, QDBus::Block, static_cast<int>(firstReadTimeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        prefersDark_ = varnel::prefersDark(reply.arguments().front()).value_or(false);
}

void DesktopAppearance::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 3) return;
    if (arguments[0].toString() != appearanceNamespace || arguments[1].toString() != colorSchemeKey) return;
    if (const std::optional<bool> dark = varnel::prefersDark(arguments[2])) set(*dark);
}

void DesktopAppearance::set(bool dark) {
    // Repeated signals with the same value call no one.
    if (dark == prefersDark_) return;
    prefersDark_ = dark;
    if (onChange) onChange();
}

}  // namespace varnel
