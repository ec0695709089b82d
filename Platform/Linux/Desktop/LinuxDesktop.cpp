#include "Platform/Linux/Desktop/LinuxDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <utility>

#include "Platform/Linux/Desktop/DesktopAppearance.h"
#include "Platform/Linux/Desktop/LinuxAppIconSource.h"
#include "Platform/Linux/Desktop/LinuxSystemEvents.h"
#include "Platform/Linux/Desktop/ProcessMonitorLauncher.h"
#include "Platform/Linux/Desktop/SystemHelperRegistration.h"
#include "Platform/Linux/Desktop/SystemProbes.h"
#include "Platform/Linux/Desktop/XDGAutostartService.h"
#include "Platform/Linux/NetworkChangeMonitor.h"
#include "Platform/Linux/NetworkManagerCost.h"

namespace varnel {

namespace {

// The kernel's link, address and route reports, compared on the system-changes queue.
class NetlinkNetworkChanges final : public NetworkChanges {
public:
    std::shared_ptr<void> watch(Executor& main, std::function<void()> onChange) override {
        return std::make_shared<NetworkChangeMonitor>(main, std::move(onChange));
    }
};

// The monitor the desktop's entries name, looked up at each question.
class DesktopEntryProcessMonitor final : public ProcessMonitor {
public:
    bool isAvailable() override { return ProcessMonitorLauncher::command().has_value(); }
    bool open() override { return ProcessMonitorLauncher::open(); }
};

// Whether logind answers on the system bus, now or when asked (activatable), as the helpers ask it
// who sits at the screen: no bus, or a bus without it (a container, a system without
// systemd-logind), and no session at the screen can be known. A folder of its own left behind
// says nothing: it may stay when logind doesn't run. One short question on each side.
bool loginManagerRuns(const QDBusConnection& system) {
    if (!system.isConnected()) return false;
    const auto asks = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        return system.call(call, QDBus::Block, 1000);
    };
    const QString logind = QStringLiteral("org.freedesktop.login1");
    const QDBusMessage owned = asks(QStringLiteral("NameHasOwner"), {logind});
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().isEmpty() &&
        owned.arguments().front().toBool())
        return true;
    const QDBusMessage activatable = asks(QStringLiteral("ListActivatableNames"), {});
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
           activatable.arguments().front().toStringList().contains(logind);
}

}  // namespace

Desktop makeLinuxDesktop(SystemCenters centers, LinuxDesktopSources sources, Diagnostics diagnostics) {
    LinuxAppIconSource::Folders icons = LinuxAppIconSource::sessionFolders();
    if (sources.proc) icons.proc = *sources.proc;
    if (sources.dataFolders) icons.data = *sources.dataFolders;
    return Desktop{
        .centers = centers,
        .events = std::make_unique<LinuxSystemEvents>(centers, QDBusConnection::systemBus(),
                                                      QDBusConnection::sessionBus()),
        .appearance = std::make_unique<DesktopAppearance>(QDBusConnection::sessionBus()),
        // The executable as the run started, never re-read: after an update's install the link may
        // name the swapped-out tree.
        .loginItem = std::make_unique<XDGAutostartService>(
            sources.autostartFolder.value_or(XDGAutostartService::standardFolder()),
            [executable = XDGAutostartService::currentExecutable()] { return executable; }),
        .appIcons = std::make_shared<LinuxAppIconSource>(std::move(icons)),
        .processMonitor = std::make_shared<DesktopEntryProcessMonitor>(),
        .networkCost = std::make_shared<NetworkManagerCost>(sources.systemBus, std::move(diagnostics)),
        .networkChanges = std::make_shared<NetlinkNetworkChanges>(),
        .updateProbes =
            std::make_shared<SystemProbes>(SystemProbes::Sources{.busAddress = sources.systemBus}),
        .helperRegistration = &systemHelperRegistration,
        .loginManagerRuns = loginManagerRuns(QDBusConnection::systemBus()),
    };
}

}  // namespace varnel
