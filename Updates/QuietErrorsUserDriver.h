#pragma once

#include <functional>
#include <optional>

#include "Updates/UpdateBundleInfo.h"
#include "Updates/UpdaterEvents.h"
#include "Updates/UpdaterUserDriver.h"

namespace varnel {

/// The user driver the updater is given: the application's windows (`base`) with the updater's
/// error texts and its no-update message replaced by the application's own. Everything else goes
/// to `base` unchanged. Main executor only.
class QuietErrorsUserDriver final : public UpdaterUserDriver {
public:
    /// `base` outlives this driver; `appBundle` names the application in the no-update message.
    QuietErrorsUserDriver(UpdaterUserDriver& base, UpdateBundleInfo appBundle)
        : base_(base), appBundle_(std::move(appBundle)) {}

    /// Turns an error into its texts; none (or unset) when nobody can say.
    std::function<std::optional<UpdateErrorText>(const ErrorInfo&)> explain;

    bool hasImmediateFocus() const override { return base_.hasImmediateFocus(); }
    void showUserInitiatedUpdateCheck(std::function<void()> cancel) override {
        base_.showUserInitiatedUpdateCheck(std::move(cancel));
    }
    void dismissUserInitiatedUpdateCheck() override { base_.dismissUserInitiatedUpdateCheck(); }
    void showDownloadProgress(std::uint64_t received, std::uint64_t expected) override {
        base_.showDownloadProgress(received, expected);
    }
    void dismissDownloadProgress() override { base_.dismissDownloadProgress(); }
    void showUpdateFound(const UpdateInfo& update, const UserUpdateState& state,
                         std::function<void(UpdateChoice)> reply) override {
        base_.showUpdateFound(update, state, std::move(reply));
    }
    /// Shows the updates module's code 2 with the texts `explain` gives (or "Couldn’t check for
    /// updates" and "An unexpected error occurred."): as an error during an update, otherwise as
    /// the no-update result.
    void showUpdaterError(const ErrorInfo& error, std::function<void()> acknowledgement) override;
    /// The updater's no-update error with the application's message as its recovery suggestion:
    /// "<name> <version> is the latest version available." when the reason is undetermined or the
    /// latest runs; for a newer build than the latest published, the latest version and below it
    /// "(You’re currently running version <current>.)", both with their builds in parentheses when
    /// the two versions read alike. Any other error or reason goes to the base unchanged.
    void showUpdateNotFound(const ErrorInfo& error, std::function<void()> acknowledgement) override;

private:
    UpdaterUserDriver& base_;
    UpdateBundleInfo appBundle_;
};

}  // namespace varnel
