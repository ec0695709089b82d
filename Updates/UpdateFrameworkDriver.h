#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Defaults.h"
#include "Foundation/Diagnostics.h"
#include "Updates/FrameworkUpdater.h"
#include "Updates/QuietErrorsUserDriver.h"
#include "Updates/UpdateBundleInfo.h"
#include "Updates/UpdaterDelegate.h"
#include "Updates/UpdaterDriver.h"
#include "Updates/UpdaterEvents.h"

namespace varnel {

/// The update controller's driver of the updater. It reads the feed address and the signing key
/// from the bundle's record (never from defaults), creates and starts the updater on first need,
/// holds the application's policy against it, answers its delegate questions and turns its
/// reports into calls on the controller (`events`, held without ownership). Main executor only.
class UpdateFrameworkDriver final : public UpdaterDriver, public UpdaterDelegate {
public:
    /// Makes the updater: the real one in the application, fakes in tests. It reports to
    /// `delegate` and shows through `userDriver`, both of which outlive it.
    using Factory = std::function<std::unique_ptr<FrameworkUpdater>(UpdaterDelegate& delegate,
                                                                    UpdaterUserDriver& userDriver)>;

    /// `hostDefaults` (the updater's defaults: the standard defaults of the application) and
    /// `windows` (the application's update windows) outlive the driver.
    UpdateFrameworkDriver(UpdateBundleInfo bundle, Defaults& hostDefaults, UpdaterUserDriver& windows,
                          Factory factory, Diagnostics diagnostics = {});
    ~UpdateFrameworkDriver() override;
    UpdateFrameworkDriver(const UpdateFrameworkDriver&) = delete;
    UpdateFrameworkDriver& operator=(const UpdateFrameworkDriver&) = delete;

    /// The feed address: the record's "updateFeed" when it is a string.
    const std::optional<std::string>& feedURL() const { return bundle_.updateFeed; }
    const UpdateBundleInfo& bundle() const { return bundle_; }
    /// The user driver of the running updater; none without one.
    QuietErrorsUserDriver* userDriver() const { return userDriver_.get(); }

    // UpdaterDriver
    void setEvents(UpdaterEvents* events) override { events_ = events; }
    /// A feed address and a signing key, both strings (the key is checked when the updater starts).
    bool canStart() const override {
        return bundle_.updateFeed.has_value() && bundle_.updatePublicKey.has_value();
    }
    std::optional<Date> lastCheckDate() const override;
    /// From the host's defaults; a record naming the running build is dropped (it got in).
    std::optional<FailedInstall> takeFailedInstall() override;
    std::optional<bool> wantsAutomaticDownloads() const override { return wantsAutomaticDownloads_; }
    void setWantsAutomaticDownloads(bool wanted) override;
    FrameworkUpdater* updater() const override { return updater_.get(); }
    /// Fails, making no updater, when the signing key is not the base64 of 32 bytes: every check
    /// would otherwise end as an invalid signature. A removed feed address is logged.
    std::expected<void, ErrorInfo> startUpdater() override;
    void enforcePolicy() override;
    void releaseUpdater() override;

    // UpdaterDelegate
    /// Allowed when the controller exists, the application runs from an Applications folder, and
    /// the user asked or consented to automatic checks; otherwise the updates module's code 1.
    std::optional<ErrorInfo> mayPerformUpdateCheck(UpdateCheckKind kind) override;
    void didFindValidUpdate(const UpdateInfo& update) override;
    /// The installation at quit stands in any case; the controller learns of it when it exists.
    void willInstallUpdateOnQuit(const UpdateInfo& update, std::function<void()> installNow) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const ErrorInfo* error) override;
    /// The user driver shows a scheduled update itself only while one of our windows has focus.
    bool shouldHandleShowingScheduledUpdate(const UpdateInfo& update, bool immediateFocus) override;
    /// An update of a background check the user driver does not show goes to the controller.
    void willHandleShowingUpdate(bool handleShowing, const UpdateInfo& update,
                                 const UserUpdateState& state) override;
    void didReceiveUserAttention(const UpdateInfo& update) override;
    void willFinishUpdateSession() override;

private:
    UpdateBundleInfo bundle_;
    Defaults& hostDefaults_;
    UpdaterUserDriver& windows_;
    Factory factory_;
    Diagnostics diagnostics_;
    UpdaterEvents* events_ = nullptr;
    std::optional<bool> wantsAutomaticDownloads_;
    std::unique_ptr<QuietErrorsUserDriver> userDriver_;
    std::unique_ptr<FrameworkUpdater> updater_;
    /// Answers false once the driver is gone, for the error texts' closure.
    std::shared_ptr<UpdateFrameworkDriver*> self_;
};

}  // namespace varnel
