#include "App/Application.h"

#include <signal.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "App/AppBundle.h"
#include "App/AppController.h"
#include "App/Launch/LaunchOptions.h"
#include "App/Launch/LaunchUptime.h"
#include "App/LinuxMachine.h"
#include "App/MainMenu.h"
#include "App/StatusItems/BarProbe.h"
#include "App/System/SingleInstance.h"
#include "App/System/TerminationSignal.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/ArgumentDomain.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/StandardDefaults.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/X11WindowProperties.h"
#include "Weather/Service/ServiceContact.h"

namespace varnel {

namespace {

/// Owns the application controller (made on first use, from the parsed launch options) and
/// forwards the application's events and menu actions to it. Main thread only.
class AppDelegate {
public:
    AppDelegate(int argc, char** argv, Executor& main) : argc_(argc), argv_(argv), main_(main) {}

    AppController& controller() {
        if (!controller_) {
            const DefaultsDictionary arguments =
                argumentDomain(std::span<const char* const>(argv_, static_cast<std::size_t>(argc_)));
            // The options are parsed, and their warnings written, when the controller is made.
            const LaunchOptions options = LaunchOptions::parse(arguments, Diagnostics::standardError());
            if (!StandardDefaults::standardFile().empty())
                defaults_ = std::make_unique<StandardDefaults>(StandardDefaults::standardFile());
            // A damaged settings file is set aside before anything reads it, and said once. A
            // measurement run reads no settings and leaves the file alone. The start does not wait
            // for the settings lock: where another process holds it, the settings writer sets the
            // file aside once it is free, before it saves any change.
            std::optional<DefaultsRecovery> recovery;
            bool deferred = false;
            if (defaults_ && !options.isMeasurement())
                recovery = defaults_->setAsideDamagedFile(false, &deferred);
            // The package's record beside the executable; without it the package has no keys.
            AppBundle bundle;
            if (const std::optional<std::filesystem::path> file = AppBundle::besideExecutable())
                bundle = AppBundle::load(*file, Diagnostics::standardError());
            // Every weather request names the package's version and a contact: the run's own
            // VARNEL_SERVICE_CONTACT when usable, else the package's. Without one no forecast is
            // asked for.
            const char* contact = std::getenv("VARNEL_SERVICE_CONTACT");
            const std::string ignored = ServiceContact::ignoredRunContact(contact);
            ServiceContact::install(bundle.shortVersion, ServiceContact::chosen(bundle.contact, contact),
                                    ServiceContact::sourceOf(bundle.contact, contact), ignored);
            const bool named = !ServiceContact::projectContact().empty();
            if (!ignored.empty()) {
                // One line, whatever the variable holds.
                std::string shown = ignored;
                for (char& c : shown)
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
                Diagnostics::standardError().warning(
                    "VARNEL_SERVICE_CONTACT \"" + shown +
                    "\" is neither an e-mail nor a web address; ignored: " +
                    (named ? "requests name the package's contact" : "no contact is named"));
            } else if (!bundle.contact.empty() && !named)
                Diagnostics::standardError().warning(
                    "the package's forecast service contact is neither an e-mail nor a web address: none "
                    "is named");
            AppController::Parts parts;
            parts.endSettingsWaits = [] { StandardDefaults::endWaits(); };
            if (deferred)
                parts.setAsideDamagedSettings = [store = defaults_.get()](bool patient, bool& later) {
                    return store->setAsideDamagedFile(patient, &later);
                };
            controller_ = std::make_unique<AppController>(
                options, main_, machineDesktop({workspace_, distributed_, process_}), defaults_.get(),
                std::move(bundle), nullptr, std::move(parts));
            if (recovery)
                controller_->settingsFileRecovered(
                    *recovery, recovery->copy.empty() ? defaults_->lastWriteFailure() : std::string());
        }
        return *controller_;
    }

    void applicationDidFinishLaunching() {
        menu_ = std::make_unique<MainMenu>(MainMenu::Handlers{[this] { controller().openSettings(); },
                                                              [this] { controller().closeFrontWindow(); },
                                                              [] { QCoreApplication::quit(); }});
        controller().start();
    }

    /// A later start asked for the settings window.
    void openSettings() { controller().openSettings(); }

    void applicationWillTerminate() {
        if (controller_) controller_->shutdown();
    }

private:
    int argc_;
    char** argv_;
    Executor& main_;
    NotificationCenter workspace_;
    NotificationCenter distributed_;
    NotificationCenter process_;
    std::unique_ptr<StandardDefaults> defaults_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<MainMenu> menu_;
};

}  // namespace

int runApplication(int argc, char** argv) {
    recordLaunchUptime();
    // A placement probe replaces the application: no delegate, controller, sampling or settings.
    const std::optional<BarProbe::Arguments> probe = BarProbe::parse(argc, argv);
    blockTerminationSignals();
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        Diagnostics::standardError().info("no display: running offscreen");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // An open dropdown repaints a little every pass. Through shared memory, every repaint sent to the
    // X server comes back as a completion event that wakes two threads; through the connection it
    // costs a copy of the few rows repainted. And a window repaints in the event loop's next turn
    // rather than on a timer of its own 5 ms later, another wake-up. Either stays as set outside.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
    setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 0);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("VarnelZuvuz");
    // Every window carries the program's icon (the window manager's title bar, the task switcher):
    // the one beside the executable, else the one the package installed in the icon theme.
    QString iconFile;
    if (const std::optional<std::filesystem::path> record = AppBundle::besideExecutable())
        iconFile = QString::fromStdString((record->parent_path() / "AppIcon.png").string());
    QApplication::setWindowIcon(QFile::exists(iconFile)
                                    ? QIcon(iconFile)
                                    : QIcon::fromTheme(QStringLiteral("com.ostrand.VarnelZuvuz")));
    // Sent through the connection, an open dropdown's repaint of a pass (its charts above all) can
    // outgrow the socket's usual buffer: the main thread then sleeps in the middle of sending it
    // until the server has read some, one more wake-up a pass. A whole dropdown's window at one
    // pixel a point fits in this one.
    (void)X11Connection::holdUnreadRequests(1 << 20);
    QtMainExecutor mainExecutor;
    if (probe) {
        NotificationCenter center;
        std::unique_ptr<Defaults> defaults;
        if (!StandardDefaults::standardFile().empty())
            defaults = std::make_unique<StandardDefaults>(StandardDefaults::standardFile());
        else
            defaults = std::make_unique<MemoryDefaults>();
        BarProbe run(*probe, mainExecutor, center, *defaults);
        // SIGTERM ends the probe in order, with the status the application gives for it.
        TerminationSignal termination(SIGTERM, [&run] { run.terminate(); });
        Duration timeout = std::chrono::seconds(30);
        if (const char* text = std::getenv("VARNEL_PROBE_TIMEOUT")) {
            if (const std::optional<Duration> given = BarProbe::parseTimeout(text))
                timeout = *given;
            else
                Diagnostics::standardError().warning(
                    "VARNEL_PROBE_TIMEOUT is not a number of seconds above 0 and at most "
                    "3600: the probe keeps its 30 s");
        }
        return run.run(timeout);
    }
    // One run per session: a later start hands over to this one and ends. Measurement runs keep
    // no settings and stand beside any other run.
    std::unique_ptr<SingleInstance> instance;
    if (!LaunchOptions::parse(
             argumentDomain(std::span<const char* const>(argv, static_cast<std::size_t>(argc))))
             .isMeasurement()) {
        instance = std::make_unique<SingleInstance>(
            SingleInstance::sessionBus(), SingleInstance::runtimeFolder(), Diagnostics::standardError());
        switch (instance->claim()) {
            case SingleInstance::Outcome::handedOver:
                return 0;
            case SingleInstance::Outcome::noAnswer:
                return 1;
            case SingleInstance::Outcome::first:
            case SingleInstance::Outcome::unguarded:
                break;
        }
    }
    AppDelegate delegate(argc, argv, mainExecutor);
    if (instance) instance->onOpenSettings = [&delegate] { delegate.openSettings(); };
    TerminationSignal termination(SIGTERM, [] { QCoreApplication::quit(); });
    QMetaObject::invokeMethod(
        &application, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    QApplication::exec();
    if (instance) instance->onOpenSettings = nullptr;
    // The shutdown ends the settings store's waits first (`Parts::endSettingsWaits`), as it does at
    // an update's install.
    delegate.applicationWillTerminate();
    return 0;
}

}  // namespace varnel
