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
#include "Updates/UpdateInfo.h"
#include "Updates/Updater/UpdateFeed.h"

namespace varnel {

class BundleInstaller;
class SerialQueue;

/// The kinds of check.
enum class UpdateCheckKind : std::uint8_t {
    userInitiated,  ///< the user asked; the result is shown in any case
    background,     ///< the application's schedule asked; only an update is shown
};

/// Where a found update stands when it is shown.
struct UserUpdateState {
    enum class Stage : std::uint8_t { notDownloaded, downloaded };
    Stage stage = Stage::notDownloaded;
    bool userInitiated = false;
    friend bool operator==(const UserUpdateState&, const UserUpdateState&) = default;
};

/// The user's answer to a shown update.
enum class UpdateChoice : std::uint8_t { install, dismiss, skip };

/// What the updater asks of the application and tells it, on the main executor.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    /// None: the check may start; else the error that refuses it (the cycle then ends with it).
    virtual std::optional<ErrorInfo> mayPerformUpdateCheck(UpdateCheckKind kind) = 0;
    virtual void didFindValidUpdate(const UpdateInfo& update) = 0;
    /// A staged update will be installed at quit; `installNow` quits, installs and relaunches.
    virtual void willInstallUpdateOnQuit(const UpdateInfo& update, std::function<void()> installNow) = 0;
    /// The end of a cycle that sent a feed request or was refused; none when nothing failed.
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const ErrorInfo* error) = 0;
    /// Whether the user driver shows an update a background check found, given whether one of
    /// our windows is active.
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateInfo& update, bool immediateFocus) = 0;
    /// Whether the user driver will show `update` (`handleShowing`), before it does.
    virtual void willHandleShowingUpdate(bool handleShowing, const UpdateInfo& update,
                                         const UserUpdateState& state) = 0;
    virtual void didReceiveUserAttention(const UpdateInfo& update) = 0;
    virtual void willFinishUpdateSession() = 0;
};

/// What the updater shows the user, on the main executor. Every acknowledgement or reply must be
/// called once.
class UpdaterUserDriver {
public:
    virtual ~UpdaterUserDriver() = default;
    /// Whether one of our windows is active.
    virtual bool hasImmediateFocus() const = 0;
    virtual void showUpdateFound(const UpdateInfo& update, const UserUpdateState& state,
                                 std::function<void(UpdateChoice)> reply) = 0;
    virtual void showUpdaterError(const ErrorInfo& error, std::function<void()> acknowledgement) = 0;
    /// `error` is the updater's `noUpdate`, with `noUpdateReasonKey` and the latest item's
    /// `latestVersionKey` and `latestBuildKey` (when the feed had one) in its user information.
    virtual void showUpdateNotFound(const ErrorInfo& error, std::function<void()> acknowledgement) = 0;
};

/// The user information keys of the no-update error: the reason (0 undetermined, 1 running the
/// latest, 2 running a newer one) and the newest item's display version and build.
inline constexpr std::string_view noUpdateReasonKey = "noUpdateReason";
inline constexpr std::string_view latestVersionKey = "latestDisplayVersion";
inline constexpr std::string_view latestBuildKey = "latestBuild";

/// The updater's own keys in its host's defaults: a feed address that must not be there, and the
/// date of the last check (a date).
inline constexpr std::string_view updaterFeedURLKey = "VNUpdaterFeedURL";
inline constexpr std::string_view updaterLastCheckTimeKey = "VNUpdaterLastCheckTime";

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
};

/// The updater: checks the signed feed, downloads, verifies and stages an update beside the
/// bundle, and swaps it in at quit or at once with a relaunch. Its members are called on the main
/// executor; transfers run on one serial queue of its own, and every report comes back to the main
/// executor.
class Updater {
public:
    /// `caFile`: the only authority trusted, for tests; otherwise the system's.
    Updater(UpdaterHost host, Executor& main, Defaults& hostDefaults, UpdaterDelegate& delegate,
            UpdaterUserDriver& userDriver, std::filesystem::path downloads,
            std::optional<std::filesystem::path> caFile = std::nullopt);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    /// Checks the host's feed address and key, and removes what an earlier run left (staging
    /// folders, downloads). Fails with the updater's `insecureFeed` or `invalidUpdate`.
    std::expected<void, ErrorInfo> start();

    /// Whether a check may start now: started, and no session in progress.
    bool canCheckForUpdates() const;
    bool sessionInProgress() const { return session_.has_value(); }
    void checkForUpdatesInBackground();
    void checkForUpdates();

    bool automaticallyDownloadsUpdates() const { return automaticallyDownloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) { automaticallyDownloads_ = on; }
    /// The updater never checks on a schedule of its own, nor sends a profile of the system: both
    /// read false and can only be set off.
    bool automaticallyChecksForUpdates() const { return false; }
    void setAutomaticallyChecksForUpdates(bool) {}
    bool sendsSystemProfile() const { return false; }
    void setSendsSystemProfile(bool) {}
    /// Removes a feed address stored in the host's defaults; answers the one removed.
    std::optional<std::string> clearFeedURLFromUserDefaults();
    /// The date of the last cycle that sent a feed request, failed or not.
    std::optional<Date> lastUpdateCheckDate() const;
    static std::optional<Date> lastUpdateCheckDate(const Defaults& hostDefaults);

    /// The user gave the shown update attention.
    void userDidAttend();

    /// Installs a staged update, as the last step of the application's shutdown. False when there
    /// was none or it failed (the running bundle then stays).
    bool installStagedUpdate();
    /// The staged update's folder, when one waits.
    std::optional<std::filesystem::path> stagedUpdate() const;

private:
    void beginCycle(UpdateCheckKind kind);
    void feedArrived(std::expected<FeedChoice, ErrorInfo> result);
    void offer(const FeedItem& item);
    void stage(const FeedItem& item, bool thenInstall);
    void staged(const FeedItem& item, std::expected<std::filesystem::path, ErrorInfo> result,
                bool thenInstall);
    void installNow();
    void finish(const ErrorInfo* error);
    void fail(const ErrorInfo& error, bool duringUpdate);
    void recordCheckDate();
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
