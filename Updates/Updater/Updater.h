#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Executor.h"
#include "Updates/ErrorInfo.h"
#include "Updates/FrameworkUpdater.h"
#include "Updates/UpdateInfo.h"
#include "Updates/Updater/UpdateFeed.h"
#include "Updates/UpdaterDelegate.h"
#include "Updates/UpdaterUserDriver.h"

namespace varnel {

class BundleInstaller;
class SerialQueue;

/// The running application as the updater sees it.
struct UpdaterHost {
    /// The bundle folder (absolute), the folder of the executable.
    std::filesystem::path bundle;
    std::string identifier;
    std::string version;
    std::string build;
    /// From the bundle's `Info.json`, never from defaults.
    std::string feedURL;
    std::string publicKey;
    /// The system language, sent as "Accept-Language".
    std::string language;
    /// The arguments the application was started with, for the relaunch.
    std::vector<std::string> arguments;
    /// Runs the application's ordinary shutdown, then `then` (which installs and relaunches).
    std::function<void(std::function<void()> then)> quitThen;
    /// Starts the installed executable in place of this process; none: `relaunch` (exec). Returns
    /// only when it could not, with the reason. Tests record the relaunch instead and answer an
    /// empty reason for one that started.
    std::function<std::string(const std::filesystem::path& executable,
                              const std::vector<std::string>& arguments)>
        relaunch;
};

/// The updater: checks the signed feed, downloads, verifies and stages an update beside the
/// bundle, and swaps it in at quit or at once with a relaunch. Its members are called on the main
/// executor; transfers run on one serial queue of its own, and every report comes back to the main
/// executor.
class Updater final : public FrameworkUpdater {
public:
    /// `caFile`: the only authority trusted, for tests; otherwise the system's.
    Updater(UpdaterHost host, Executor& main, Defaults& hostDefaults, UpdaterDelegate& delegate,
            UpdaterUserDriver& userDriver, std::filesystem::path downloads,
            std::optional<std::filesystem::path> caFile = std::nullopt);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    /// Checks the host's feed address and key, and removes what an earlier run left (staging
    /// folders, downloads). Fails with the updater's `insecureFeed` or `invalidUpdate`.
    std::expected<void, ErrorInfo> start() override;

    /// Whether a check may start now: started, and no session in progress.
    bool canCheckForUpdates() const override;
    bool sessionInProgress() const override { return session_.has_value(); }
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;

    bool automaticallyDownloadsUpdates() const override { return automaticallyDownloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) override { automaticallyDownloads_ = on; }
    /// The updater never checks on a schedule of its own, nor sends a profile of the system: both
    /// read false and can only be set off.
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    bool sendsSystemProfile() const override { return false; }
    void setSendsSystemProfile(bool) override {}
    /// Removes a feed address stored in the host's defaults; answers the one removed.
    std::optional<std::string> clearFeedURLFromUserDefaults() override;
    /// The date of the last cycle that sent a feed request, failed or not.
    std::optional<Date> lastUpdateCheckDate() const override;
    static std::optional<Date> lastUpdateCheckDate(const Defaults& hostDefaults);

    /// The user gave the shown update attention.
    void userDidAttend() override;
    /// Ends a check the user asked for while its feed is still on its way: the cycle ends without
    /// an error and the feed's answer is dropped. Nothing once the result is shown.
    void cancelUserInitiatedCheck();

    /// Installs a staged update, as the last step of the application's shutdown. False when there
    /// was none or it failed: the running bundle then stays, and the failure is recorded in the
    /// host's defaults for the next start (`takeFailedInstall`).
    bool installStagedUpdate() override;
    /// The staged update's folder, when one waits.
    std::optional<std::filesystem::path> stagedUpdate() const;

private:
    void beginCycle(UpdateCheckKind kind);
    void feedArrived(std::expected<UpdateFeed, ErrorInfo> result);
    /// The sequence of the newest signed feed taken, from the host's defaults.
    std::optional<std::int64_t> newestFeedSequence() const;
    void offer(const FeedItem& item);
    void stage(const FeedItem& item, bool thenInstall);
    void staged(const FeedItem& item, std::expected<std::filesystem::path, ErrorInfo> result,
                bool thenInstall);
    void installNow();
    void finish(const ErrorInfo* error);
    void fail(const ErrorInfo& error, bool duringUpdate);
    /// Writes the check date; whether it was saved (not only kept in memory).
    bool recordCheckDate();
    /// Runs `work` on the transfer queue, then `report` with its result on the main executor.
    template <class Work, class Report>
    void transfer(Work work, Report report);

    UpdaterHost host_;
    Executor& main_;
    Defaults& defaults_;
    UpdaterDelegate& delegate_;
    UpdaterUserDriver& userDriver_;
    std::filesystem::path downloads_;
    std::optional<std::filesystem::path> caFile_;
    std::optional<Ed25519Key> key_;
    bool started_ = false;
    bool automaticallyDownloads_ = false;
    std::optional<UpdateCheckKind> session_;
    /// Raised when a session is cancelled, so that its feed's answer is recognised as stale.
    std::uint64_t generation_ = 0;
    /// The feed of the current session is still on its way.
    bool awaitingFeed_ = false;
    std::optional<FeedItem> shownItem_;
    std::unique_ptr<BundleInstaller> installer_;
    std::optional<std::pair<FeedItem, std::filesystem::path>> staged_;
    /// False once the updater is gone: reports still queued for the main executor then do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    /// Set when the updater goes, so that a transfer under way ends rather than holding up the quit.
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<SerialQueue> transfers_;
};

}  // namespace varnel
