#include "App/Application.h"

#include "App/SamplingSide.h"
// (the sampling side first, see SamplingSide.h)
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "App/AppController.h"
#include "App/Diagnostics.h"
#include "App/FirstMenuBar.h"
#include "App/LaunchOptions.h"
#include "App/LaunchUptime.h"
#include "App/MainMenu.h"
#include "App/TerminationSignal.h"
#include "Foundation/ArgumentDomain.h"
#include "Foundation/StandardDefaults.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {

namespace {

/// Owns the application controller (made on first use) and forwards the application's events and
/// menu actions to it. Main thread only.
class AppDelegate {
public:
    AppDelegate(int argc, char** argv, Executor& main) : argc_(argc), argv_(argv), main_(main) {}

    AppController& controller() {
        if (!controller_) {
            const DefaultsDictionary arguments =
                argumentDomain(std::span<const char* const>(argv_, static_cast<std::size_t>(argc_)));
            // The options are parsed, and their warnings written, when the controller is made.
            options_ =
                LaunchOptions::parse(arguments, [](std::string_view warning) { writeDiagnostic(warning); });
            controller_ = std::make_unique<AppController>(arguments, main_);
        }
        return *controller_;
    }

    void applicationDidFinishLaunching() {
        menu_ = std::make_unique<MainMenu>(MainMenu::Handlers{[this] { controller().openSettings(); },
                                                              [this] { controller().closeFrontWindow(); },
                                                              [] { QCoreApplication::quit(); }});
        AppController& app = controller();
        const char* snapshot = std::getenv("VARNEL_STRIP_SNAPSHOT");
        // Saved item places only outside measurement runs: a run with any launch option but these
        // reads and writes no stored settings.
        const DefaultsDictionary arguments =
            argumentDomain(std::span<const char* const>(argv_, static_cast<std::size_t>(argc_)));
        bool measurement = false;
        bool logsClicks = false;
        std::optional<bool> assumeNotch;
        for (const auto& [key, value] : arguments) {
            const auto* text = value.as<std::string>();
            const bool yes = text != nullptr && (*text == "YES" || *text == "1" || *text == "true");
            const bool no = text != nullptr && (*text == "NO" || *text == "0" || *text == "false");
            if (key == "logClicks") {
                logsClicks = yes;
            } else if (key == "assumeNotch") {
                if (yes || no) assumeNotch = yes;
            } else if (key != "assumeNotch" && key != "detail" && key != "processes") {
                measurement = true;
            }
        }
        if (!measurement && !StandardDefaults::standardFile().empty())
            positions_ = std::make_unique<StandardDefaults>(StandardDefaults::standardFile());
        bar_ = std::make_unique<FirstMenuBar>(app.model(), main_, snapshot != nullptr ? snapshot : "",
                                              positions_.get(), logsClicks, assumeNotch);
        for (QAction* action : menu_->actions())
            bar_->host().window().addAction(action);
        app.onBatchApplied = [this] { bar_->updateAll(); };
        app.start();
        bar_->updateAll();
    }

    void applicationWillTerminate() {
        if (controller_) controller_->shutdown();
        bar_.reset();
    }

private:
    int argc_;
    char** argv_;
    Executor& main_;
    LaunchOptions options_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<MainMenu> menu_;
    std::unique_ptr<StandardDefaults> positions_;
    std::unique_ptr<FirstMenuBar> bar_;
};

}  // namespace

int runApplication(int argc, char** argv) {
    recordLaunchUptime();
    blockTerminationSignals();
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        writeDiagnostic("no display: running offscreen");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("VarnelZuvuz");
    QtMainExecutor mainExecutor;
    AppDelegate delegate(argc, argv, mainExecutor);
    TerminationSignal termination(SIGTERM, [] { QCoreApplication::quit(); });
    QMetaObject::invokeMethod(
        &application, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    QApplication::exec();
    delegate.applicationWillTerminate();
    return 0;
}

}  // namespace varnel
