/*
 * Drives the updater for the update controller. startUpdater checks the bundle's signing key,
 * builds a QuietErrorsUserDriver and an updater through the factory, applies the policy before and
 * after start, then restores any stored automatic-download choice. The updater's delegate
 * callbacks are passed on to events_ when it is set, and do nothing otherwise. The user driver's
 * error explanations reach the controller through a weak pointer to self_, which the destructor
 * nulls, so a late call gets none. The updater and the user driver are created and dropped
 * together, the updater first.
 */
#include "Updates/UpdateFrameworkDriver.h"

#include "Foundation/DefaultsDocument.h"

namespace varnel {

namespace {

// Ed25519 public keys are 32 bytes.
constexpr std::size_t publicKeySize = 32;

// Returned when the key is missing, is not base64 or has the wrong size. It carries the updater's
// invalidUpdate code, which updateProblem maps to invalidSignature.
ErrorInfo invalidKeyError() {
    return ErrorInfo{.domain = std::string(updaterErrorDomain),
                     .code = static_cast<std::int64_t>(UpdateOutcome::FrameworkCode::invalidUpdate),
                     .description = "The update signing key is not valid.",
                     .recoverySuggestion = std::nullopt,
                     .userInfo = {},
                     .underlying = nullptr};
}

}  // namespace

UpdateFrameworkDriver::UpdateFrameworkDriver(UpdateBundleInfo bundle, Defaults& hostDefaults,
                                             UpdaterUserDriver& windows, Factory factory,
                                             Diagnostics diagnostics)
    : bundle_(std::move(bundle)),
      hostDefaults_(hostDefaults),
      windows_(windows),
      factory_(std::move(factory)),
      diagnostics_(std::move(diagnostics)),
      self_(std::make_shared<UpdateFrameworkDriver*>(this)) {}

UpdateFrameworkDriver::~UpdateFrameworkDriver() {
    *self_ = nullptr;
    updater_.reset();  // before the user driver it shows through
    userDriver_.reset();
}

std::optional<Date> UpdateFrameworkDriver::lastCheckDate() const {
    // Without a running updater the date comes from the host's defaults, so it is known before
    // start and after release.
    if (updater_) return updater_->lastUpdateCheckDate();
    return updaterLastCheckDate(hostDefaults_);
}

std::optional<FailedInstall> UpdateFrameworkDriver::takeFailedInstall() {
    // A bundle without a build passes an empty build name.
    return varnel::takeFailedInstall(hostDefaults_, bundle_.build.value_or(""));
}

void UpdateFrameworkDriver::setWantsAutomaticDownloads(bool wanted) {
    // Kept even without an updater, so startUpdater can apply it later. The updater's setter runs
    // only when the value differs.
    wantsAutomaticDownloads_ = wanted;
    if (updater_ && updater_->automaticallyDownloadsUpdates() != wanted)
        updater_->setAutomaticallyDownloadsUpdates(wanted);
}

std::expected<void, ErrorInfo> UpdateFrameworkDriver::startUpdater() {
    // A running updater is kept as it is; a second call does nothing.
    if (updater_) return {};
    // A missing key and a failed decode both give nullopt, and both end in invalidKeyError, as
    // does a key of any length other than 32.
    const auto key = bundle_.updatePublicKey ? base64Decoded(*bundle_.updatePublicKey) : std::nullopt;
    if (!key || key->size() != publicKeySize) return std::unexpected(invalidKeyError());

    auto userDriver = std::make_unique<QuietErrorsUserDriver>(windows_, bundle_);
    // Holds only a weak pointer, not this. It returns none when the driver is gone or no
    // controller is set, so no error text is given.
    userDriver->explain = [self = std::weak_ptr<UpdateFrameworkDriver*>(self_)](
                              const ErrorInfo& error) -> std::optional<UpdateErrorText> {
        const auto driver = self.lock();
        if (!driver || *driver == nullptr || (*driver)->events_ == nullptr) return std::nullopt;
        return (*driver)->events_->explainError(error);
    };
    // Both objects move into the members only once the factory has made an updater. A factory
    // returning null leaves no user driver behind.
    std::unique_ptr<FrameworkUpdater> updater = factory_(*this, *userDriver);
    if (!updater)
        return std::unexpected(ErrorInfo{.domain = std::string(updaterErrorDomain),
                                         .code = 0,
                                         .description = "The updater could not be made.",
                                         .recoverySuggestion = std::nullopt,
                                         .userInfo = {},
                                         .underlying = nullptr});
    userDriver_ = std::move(userDriver);
    updater_ = std::move(updater);
    // The policy is applied again after start, so any setting present once the updater runs is
    // overridden before the download choice is restored.
    enforcePolicy();
    if (auto started = updater_->start(); !started) {
        // On a failed start both objects are dropped, the updater first as in the destructor, and
        // the updater's error is returned.
        updater_.reset();
        userDriver_.reset();
        return std::unexpected(std::move(started.error()));
    }
    enforcePolicy();
    // Applied only when setWantsAutomaticDownloads has stored a choice; with none, the updater
    // keeps its own value.
    if (wantsAutomaticDownloads_ && *wantsAutomaticDownloads_ != updater_->automaticallyDownloadsUpdates())
        updater_->setAutomaticallyDownloadsUpdates(*wantsAutomaticDownloads_);
    diagnostics_.debug("The updater was created");
    return {};
}

void UpdateFrameworkDriver::enforcePolicy() {
    if (!updater_) return;
    // The feed address comes only from the bundle, so a feed URL found in the defaults is removed
    // and logged.
    if (const auto removed = updater_->clearFeedURLFromUserDefaults())
        diagnostics_.info("Removed a feed URL from the preferences: " + *removed);
    // Each setter runs only when the current value differs.
    if (updater_->sendsSystemProfile()) updater_->setSendsSystemProfile(false);
    if (updater_->automaticallyChecksForUpdates()) updater_->setAutomaticallyChecksForUpdates(false);
}

void UpdateFrameworkDriver::releaseUpdater() {
    if (!updater_) return;
    updater_.reset();
    userDriver_.reset();
    diagnostics_.debug("The updater was released");
}

std::optional<ErrorInfo> UpdateFrameworkDriver::mayPerformUpdateCheck(UpdateCheckKind kind) {
    // The policy is enforced on every check request. A check is allowed only with a controller, an
    // Applications-folder install, and either a user request or accepted consent; a scheduled
    // check with consent notAsked is refused.
    enforcePolicy();
    if (events_ != nullptr && events_->location() == InstallLocation::applications &&
        (kind == UpdateCheckKind::userInitiated || events_->consent() == UpdateConsent::accepted))
        return std::nullopt;
    return checkRefusedError();
}

void UpdateFrameworkDriver::didFindValidUpdate(const UpdateInfo&) {
    if (events_ != nullptr) events_->setFoundThisCycle();
}

void UpdateFrameworkDriver::willInstallUpdateOnQuit(const UpdateInfo& update,
                                                    std::function<void()> installNow) {
    if (events_ != nullptr) events_->updateReady(update, std::move(installNow));
}

void UpdateFrameworkDriver::didFinishUpdateCycle(UpdateCheckKind, const ErrorInfo* error) {
    if (events_ != nullptr) events_->updateCycleDidFinish(error);
}

bool UpdateFrameworkDriver::shouldHandleShowingScheduledUpdate(const UpdateInfo&, bool immediateFocus) {
    // The user driver shows a scheduled update itself only when the updater reports immediate
    // focus.
    return immediateFocus;
}

void UpdateFrameworkDriver::willHandleShowingUpdate(bool handleShowing, const UpdateInfo& update,
                                                    const UserUpdateState& state) {
    // The update is skipped when the user driver shows it, when a user-initiated check found it,
    // or when there is no controller.
    if (handleShowing || state.userInitiated || events_ == nullptr) return;
    events_->updateFound(update);
}

void UpdateFrameworkDriver::didReceiveUserAttention(const UpdateInfo&) {
    if (events_ != nullptr) events_->attentionReceived();
}

void UpdateFrameworkDriver::willFinishUpdateSession() {
    if (events_ != nullptr) events_->updateSessionWillFinish();
}

}  // namespace varnel
