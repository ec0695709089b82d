#pragma once

// Stand-ins of the update controller's neighbours for tests: an updater whose answers the test
// sets and whose calls it counts, user windows that record what they were asked to show, and
// probes whose network answer the test delivers when it likes.

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Defaults.h"
#include "Foundation/Executor.h"
#include "Foundation/Task.h"
#include "Platform/Desktop/UpdateProbes.h"
#include "Updates/FrameworkUpdater.h"
#include "Updates/UpdateStateStore.h"
#include "Updates/UpdaterDelegate.h"
#include "Updates/UpdaterUserDriver.h"

namespace varnel::testing {

/// The nine keys under their stored names.
inline const UpdateStateKeys updateKeys{
    "VNUpdatesConsent",
    "VNUpdatesFrequency",
    "VNUpdatesDownloadsAutomatically",
    "VNUpdatesLaunchCount",
    "VNUpdatesLastLaunchedVersion",
    "VNUpdatesLastLaunchedBuild",
    "VNUpdatesLoginItemWasEnabled",
    "VNUpdatesDismissedVersion",
    "VNUpdatesDismissedAt",
};

/// What the fake updaters of one test share: their settings at creation, and what they were told.
struct FakeUpdaterRecord {
    int made = 0;
    int alive = 0;
    std::optional<ErrorInfo> startError;
    bool canCheck = true;
    bool session = false;
    /// The switches a new updater starts with (the policy must turn both off).
    bool checksOnItsOwn = true;
    bool sendsProfile = true;
    bool downloads = false;
    std::vector<std::string> calls;
    UpdaterDelegate* delegate = nullptr;
    UpdaterUserDriver* userDriver = nullptr;
};

/// An updater that records its calls in a shared record, keeps its last check in its host's
/// defaults like the real one, and removes a feed address stored there.
class FakeUpdater final : public FrameworkUpdater {
public:
    FakeUpdater(std::shared_ptr<FakeUpdaterRecord> record, Defaults& hostDefaults, UpdaterDelegate& delegate,
                UpdaterUserDriver& userDriver)
        : record_(std::move(record)), defaults_(hostDefaults) {
        ++record_->made;
        ++record_->alive;
        record_->delegate = &delegate;
        record_->userDriver = &userDriver;
        checks_ = record_->checksOnItsOwn;
        profile_ = record_->sendsProfile;
        downloads_ = record_->downloads;
    }
    ~FakeUpdater() override {
        --record_->alive;
        record_->delegate = nullptr;
        record_->userDriver = nullptr;
        record_->calls.push_back("released");
    }

    /// A factory for the driver.
    static auto factory(std::shared_ptr<FakeUpdaterRecord> record, Defaults& hostDefaults) {
        return [record, &hostDefaults](UpdaterDelegate& delegate,
                                       UpdaterUserDriver& userDriver) -> std::unique_ptr<FrameworkUpdater> {
            return std::make_unique<FakeUpdater>(record, hostDefaults, delegate, userDriver);
        };
    }

    std::expected<void, ErrorInfo> start() override {
        record_->calls.push_back("start");
        if (record_->startError) return std::unexpected(*record_->startError);
        return {};
    }
    bool canCheckForUpdates() const override { return record_->canCheck && !record_->session; }
    bool sessionInProgress() const override { return record_->session; }
    void checkForUpdatesInBackground() override {
        record_->calls.push_back("background check");
        record_->session = true;
    }
    void checkForUpdates() override {
        record_->calls.push_back("user check");
        record_->session = true;
    }
    bool automaticallyDownloadsUpdates() const override { return downloads_; }
    void setAutomaticallyDownloadsUpdates(bool on) override {
        record_->calls.push_back(on ? "downloads on" : "downloads off");
        downloads_ = on;
    }
    bool automaticallyChecksForUpdates() const override { return checks_; }
    void setAutomaticallyChecksForUpdates(bool on) override { checks_ = on; }
    bool sendsSystemProfile() const override { return profile_; }
    void setSendsSystemProfile(bool on) override { profile_ = on; }
    std::optional<std::string> clearFeedURLFromUserDefaults() override {
        const auto stored = defaults_.object(updaterFeedURLKey);
        if (!stored) return std::nullopt;
        const auto* text = stored->as<std::string>();
        std::optional<std::string> address = text ? std::optional<std::string>(*text) : std::nullopt;
        (void)defaults_.removeObject(updaterFeedURLKey);
        return address;
    }
    std::optional<Date> lastUpdateCheckDate() const override { return updaterLastCheckDate(defaults_); }
    void userDidAttend() override { record_->calls.push_back("attended"); }
    bool installStagedUpdate() override { return false; }

private:
    std::shared_ptr<FakeUpdaterRecord> record_;
    Defaults& defaults_;
    bool checks_ = false;
    bool profile_ = false;
    bool downloads_ = false;
};

/// User windows that record what they show and acknowledge at once.
class RecordingUserDriver final : public UpdaterUserDriver {
public:
    struct Shown {
        std::string presentation;  ///< "error", "no update", "update"
        ErrorInfo error;
    };
    std::vector<Shown> shown;
    bool focus = false;

    bool hasImmediateFocus() const override { return focus; }
    void showUpdateFound(const UpdateInfo& update, const UserUpdateState&,
                         std::function<void(UpdateChoice)> reply) override {
        shown.push_back({"update " + update.build, {}});
        reply(UpdateChoice::dismiss);
    }
    void showUpdaterError(const ErrorInfo& error, std::function<void()> acknowledgement) override {
        shown.push_back({"error", error});
        acknowledgement();
    }
    void showUpdateNotFound(const ErrorInfo& error, std::function<void()> acknowledgement) override {
        shown.push_back({"no update", error});
        acknowledgement();
    }
};

/// Probes whose battery answer is a field and whose network answer is given at once
/// (`immediate`) or later by `deliver`.
class FakeProbes final : public UpdateProbes {
public:
    bool battery = true;
    std::optional<NetworkCost> immediate = NetworkCost::normal;
    int batteryAsks = 0;
    int networkAsks = 0;

    Task<NetworkCost> networkCost() override {
        ++networkAsks;
        if (immediate) co_return *immediate;
        co_return co_await Wait{this};
    }
    bool batteryAllowsCheck() override {
        ++batteryAsks;
        return battery;
    }

    /// Whether a network question waits for its answer.
    bool isWaiting() const { return static_cast<bool>(waiter_); }
    /// Answers the waiting question; the asker resumes on its executor.
    void deliver(NetworkCost cost) {
        answer_ = cost;
        executor_->post(detail::resumption(std::exchange(waiter_, {})));
    }

private:
    struct Wait {
        FakeProbes* probes;
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        void await_suspend(std::coroutine_handle<Promise> handle) {
            probes->waiter_ = handle;
            probes->executor_ = detail::taskPromise(handle).executor;
        }
        NetworkCost await_resume() const { return probes->answer_; }
    };

    std::coroutine_handle<> waiter_;
    Executor* executor_ = nullptr;
    NetworkCost answer_ = NetworkCost::unavailable;
};

}  // namespace varnel::testing
