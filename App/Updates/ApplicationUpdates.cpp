/*
 * Builds the application's update machinery and forwards the application's steps to it.
 * forThisProcess gathers the run's facts: effective user id, home folder, the record read beside
 * the executable, the arguments and, in test builds, a CA file. The constructor then either only
 * puts the running version into the view model, or builds a value store, the update windows, a
 * user driver showing through them, a framework driver whose factory makes the Updater, and the
 * controller that owns that driver. start connects the controller to the view model, and every
 * later step does nothing without a controller. quitThrough sets the quitThen hook that the
 * updater calls to quit.
 */
#include "App/Updates/ApplicationUpdates.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "App/Updates/UpdateKeys.h"
#include "App/Updates/UpdatesBridge.h"
#include "Foundation/TextCatalog.h"
#include "Platform/Desktop/LoginItemService.h"
#include "UI/Qt/Updates/UpdateWindows.h"
#include "UI/Updates/UpdateTexts.h"
#include "Updates/InstallLocation.h"
#include "Updates/UpdateOutcome.h"
#include "Updates/Updater/BundleInstaller.h"
#include "Updates/Updater/Updater.h"

namespace varnel {

namespace {

// The updater's user interface in the application's windows.
class WindowsUserDriver final : public UpdaterUserDriver {
public:
    // Keeps the windows by reference, so they must outlive this driver.
    WindowsUserDriver(UpdateWindows& windows, UpdateBundleInfo bundle)
        : windows_(windows), bundle_(std::move(bundle)) {}

    /// Called when the user turned to a shown update.
    std::function<void()> attended;

    bool hasImmediateFocus() const override { return UpdateWindows::hasImmediateFocus(); }
    void showUserInitiatedUpdateCheck(std::function<void()> cancel) override {
        windows_.showChecking(std::move(cancel));
    }
    void dismissUserInitiatedUpdateCheck() override { windows_.dismissChecking(); }
    void showDownloadProgress(std::uint64_t received, std::uint64_t expected) override {
        windows_.showDownloadProgress(received, expected);
    }
    void dismissDownloadProgress() override { windows_.dismissDownloadProgress(); }
    // Shows the application's name, the new and running versions, the notes and the feed's domain
    // (empty when none). The window's yes/no answer becomes install or dismiss, and `attended` is
    // passed as it stands when the update is shown.
    void showUpdateFound(const UpdateInfo& update, const UserUpdateState&,
                         std::function<void(UpdateChoice)> reply) override {
        windows_.showUpdateFound(
            UpdateWindows::FoundUpdate{bundle_.displayName(), update.version, bundle_.displayVersion(),
                                       update.notes, update.notesFormat,
                                       UpdateTexts::updateDomain(bundle_.updateFeed).value_or("")},
            attended, [reply = std::move(reply)](bool install) {
                reply(install ? UpdateChoice::install : UpdateChoice::dismiss);
            });
    }
    void showUpdaterError(const ErrorInfo& error, std::function<void()> acknowledgement) override {
        windows_.showError(error.description, error.recoverySuggestion.value_or(""),
                           std::move(acknowledgement));
    }
    // Only the framework's no-update code in the updater's domain gets the translated "up to date"
    // title. Any other error shows its description as the title, and the body falls back to the
    // description when there is no recovery suggestion.
    void showUpdateNotFound(const ErrorInfo& error, std::function<void()> acknowledgement) override {
        const bool noUpdate = error.domain == updaterErrorDomain &&
                              error.code == static_cast<std::int64_t>(UpdateOutcome::FrameworkCode::noUpdate);
        const std::string title =
            noUpdate ? tr("You’re up to date!", "You’re up to date!") : error.description;
        windows_.showNoUpdate(title, error.recoverySuggestion.value_or(error.description),
                              std::move(acknowledgement));
    }

private:
    UpdateWindows& windows_;
    UpdateBundleInfo bundle_;
};

}  // namespace

ApplicationUpdates::ApplicationUpdates(Environment environment) : environment_(std::move(environment)) {
    if (!wanted(environment_.bundle, environment_.runsAsRoot)) {
        // No controller reports the running version: the settings' version row still names it.
        environment_.model.setCurrentVersion(environment_.bundle.shortVersion);
        if (environment_.runsAsRoot && environment_.bundle.hasUsableUpdateFeed())
            environment_.diagnostics.info("updates are off: the application runs as root");
        return;
    }
    // Measurement runs and runs without standard defaults keep update state in this object's own
    // memory defaults, so none of it reaches the standard defaults.
    Defaults& standard = environment_.defaults != nullptr && !environment_.isMeasurement
                             ? *environment_.defaults
                             : memoryDefaults_;
    store_ = std::make_unique<DefaultsUpdateValueStore>(standard);
    windows_ = std::make_unique<UpdateWindows>();
    // Captures the preferences by reference and reads the appearance each time the windows ask.
    windows_->appearance = [&preferences = environment_.preferences] { return preferences.appearance(); };
    // Owned by windowsDriver_; the reference is kept to set `attended` below.
    auto windowsDriver = std::make_unique<WindowsUserDriver>(*windows_, environment_.info);
    WindowsUserDriver& userDriver = *windowsDriver;
    windowsDriver_ = std::move(windowsDriver);

    const UpdateBundleInfo& info = environment_.info;
    UpdaterHost host;
    host.bundle = environment_.bundleFolder;
    host.identifier = info.identifier.value_or("");
    host.version = info.displayVersion();
    host.build = info.build.value_or("");
    host.feedURL = info.updateFeed.value_or("");
    host.publicKey = info.updatePublicKey.value_or("");
    host.language = TextCatalog::shared().language();
    host.arguments = environment_.arguments;
    // Reads the member quitThen only when the updater calls it, so quitThrough may come after
    // construction. Without a hook, `then` runs at once. Captures `this`, so it is valid only
    // while this object lives.
    host.quitThen = [this](std::function<void()> then) {
        if (quitThen)
            quitThen(std::move(then));
        else
            then();
    };
    const std::filesystem::path downloads = updateDownloadsFolder();
    // Captures `main` and `standard` by reference, and `standard` may be memoryDefaults_, so any
    // updater made here must not outlive this object.
    auto factory = [host, &main = environment_.main, &standard, downloads, caFile = environment_.caFile](
                       UpdaterDelegate& delegate,
                       UpdaterUserDriver& windows) -> std::unique_ptr<FrameworkUpdater> {
        return std::make_unique<Updater>(host, main, standard, delegate, windows, downloads, caFile);
    };
    auto driver = std::make_unique<UpdateFrameworkDriver>(info, standard, userDriver, std::move(factory),
                                                          environment_.diagnostics);
    UpdateFrameworkDriver& driverRef = *driver;
    // Does nothing until the driver has made an updater.
    userDriver.attended = [&driverRef] {
        if (FrameworkUpdater* updater = driverRef.updater()) updater->userDidAttend();
    };
    controller_ = std::make_shared<UpdateController>(UpdateController::Parts{
        .driver = std::move(driver),
        .probes = environment_.probes,
        .defaults = *store_,
        .keys = updateStateKeys,
        .main = environment_.main,
        .currentVersion = environment_.bundle.shortVersion,
        .currentBuild = info.build.value_or(""),
        .location = installLocation(environment_.bundleFolder.string(), environment_.home),
        .isMeasurement = environment_.isMeasurement,
        .clocks = {},
        .diagnostics = environment_.diagnostics});
}

std::unique_ptr<ApplicationUpdates> ApplicationUpdates::forThisProcess(
    const AppBundle& bundle, Executor& main, Defaults* defaults, UpdatesViewModel& model,
    PreferencesViewModel& preferences, bool isMeasurement, std::shared_ptr<UpdateProbes> probes) {
    Environment environment{.bundle = bundle,
                            .bundleFolder = {},
                            .info = {},
                            .main = main,
                            .defaults = defaults,
                            .model = model,
                            .preferences = preferences,
                            .isMeasurement = isMeasurement,
                            .runsAsRoot = ::geteuid() == 0,
                            .home = QDir::homePath().toStdString(),
                            .arguments = {},
                            .caFile = std::nullopt,
                            .diagnostics = Diagnostics::standardError(),
                            .probes = std::move(probes)};
    // Only a bundle with a usable feed reads the record and the arguments; otherwise folder, info
    // and arguments stay empty.
    if (bundle.hasUsableUpdateFeed()) {
        const std::optional<std::filesystem::path> record = AppBundle::besideExecutable();
        if (record) {
            // The bundle's folder is the folder that holds the record.
            environment.bundleFolder = record->parent_path();
            std::ifstream file(*record, std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            environment.info = UpdateBundleInfo::fromJSON(text.str(), environment.bundleFolder);
#ifdef VARNEL_TEST_HOOKS
            // Parsed again without exceptions; only a string value sets the CA file.
            const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
            if (document.is_object() && document.contains("updateCAFile") &&
                document["updateCAFile"].is_string())
                environment.caFile = document["updateCAFile"].get<std::string>();
#endif
        }
        for (const QString& argument : QCoreApplication::arguments())
            environment.arguments.push_back(argument.toStdString());
        // The first argument becomes "VarnelZuvuz" inside the bundle's folder, but only when a
        // record was found.
        if (!environment.arguments.empty() && record)
            environment.arguments.front() = (environment.bundleFolder / "VarnelZuvuz").string();
    }
    return std::make_unique<ApplicationUpdates>(std::move(environment));
}

// controller_ is shared, so reset drops only this object's share; a copy taken through
// controller() keeps the controller alive.
ApplicationUpdates::~ApplicationUpdates() {
    // The controller's driver holds the updater, which shows through the windows.
    controller_.reset();
    windowsDriver_.reset();
    windows_.reset();
}

void ApplicationUpdates::quitThrough(std::function<void()> shutdown, std::function<void()> quit) {
    // The hook runs the application's shutdown first and then `then`, the updater's install and
    // relaunch.
    quitThen = [shutdown = std::move(shutdown), quit = std::move(quit)](const std::function<void()>& then) {
        shutdown();
        then();
        // Still here: neither the update nor, after a failed install, the version that ran could be
        // started (each is recorded for the next start), and the shut-down program only quits.
        quit();
    };
}

// Without a controller nothing is connected and the view model keeps its values.
void ApplicationUpdates::start(std::function<void()> dotChanged, std::function<void()> scheduleChanged) {
    if (!controller_) return;
    controller_->onChange = [&model = environment_.model,
                             dotChanged = std::move(dotChanged)](const UpdateState& state) {
        // `dotChanged` runs only when applying the state reports a change and a callback was
        // given.
        if (applyUpdateState(state, model) && dotChanged) dotChanged();
    };
    controller_->onScheduleChange = std::move(scheduleChanged);
    bindUpdateActions(environment_.model, controller_);
    (void)controller_->start();
    (void)applyUpdateState(controller_->state(), environment_.model);
}

// None without a controller.
std::optional<ExternalDeadline> ApplicationUpdates::externalDeadline() const {
    return controller_ ? controller_->externalDeadline() : std::nullopt;
}

// The steps below forward to the controller when there is one and do nothing otherwise.
void ApplicationUpdates::runDueWork() {
    if (controller_) controller_->runDueWork();
}

void ApplicationUpdates::setConditions(const SamplingConditions& conditions) {
    if (controller_) controller_->setConditions(conditions);
}

void ApplicationUpdates::systemDidWake() {
    if (controller_) controller_->systemDidWake();
}

void ApplicationUpdates::popoverDidOpen() {
    if (controller_) controller_->popoverDidOpen();
}

void ApplicationUpdates::repairLoginItemAfterUpdate(LoginItemService& service) {
    // Measurement runs never touch the login item.
    if (!controller_ || environment_.isMeasurement) return;
    switch (controller_->loginItemAfterUpdate(service.status())) {
        case LoginItemAfterUpdate::none:
            return;
        case LoginItemAfterUpdate::reRegister: {
            (void)service.registerItem();
            // The status is read again after registering, so the preference follows what happened,
            // not what was asked, and is written only if it differs.
            const bool on = service.status() == LoginItemStatus::enabled;
            if (environment_.preferences.launchAtLogin() != on) environment_.preferences.setLaunchAtLogin(on);
            recordLoginItemState(on);
            return;
        }
        case LoginItemAfterUpdate::showNote:
            // Only flags the preference; nothing is registered.
            environment_.preferences.setLaunchAtLoginNeedsReenabling(true);
            return;
    }
}

void ApplicationUpdates::recordLoginItemState(bool enabled) {
    // Skipped for measurement runs and while the controller does not record launches.
    if (!controller_ || environment_.isMeasurement || !controller_->recordsLaunches()) return;
    UpdateStateStore store(*store_, updateStateKeys);
    // Written only when the stored value differs.
    if (store.loginItemWasEnabled() != enabled) store.setLoginItemWasEnabled(enabled);
}

void ApplicationUpdates::installAtQuit() {
    if (!controller_) return;
    // Does nothing before the driver has made an updater; the install's result is ignored.
    if (FrameworkUpdater* updater = controller_->driver().updater()) (void)updater->installStagedUpdate();
}

}  // namespace varnel
