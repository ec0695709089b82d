#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Core/Network/NetworkPathMonitor.h"
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/Task.h"
#include "Foundation/TaskHandle.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

/// Decides when the machine's public address is looked up and keeps the Network dropdown's
/// `publicAddress` state accurate: only while the preference is on and the Network dropdown is
/// open; once per network, with answers cached per network for `cacheMaxAge` and automatic
/// lookups spaced at least `minimumAutomaticInterval` apart.
///
/// Main thread only: every task runs on the main executor, and a cancelled task never changes the
/// model.
class PublicAddressController {
public:
    /// Looks the address up (the path supports IPv4 or not); none when no resolver answered.
    using Resolve = std::function<Task<std::optional<std::string>>(bool hasIPv4)>;
    /// The current instant of the continuous clock.
    using Now = std::function<ContinuousInstant()>;
    /// Waits for a duration on the continuous clock; a cancelled wait returns early.
    using Sleep = std::function<Task<void>(Duration)>;
    /// Starts a path monitor that reports to the given handler.
    using MakePathMonitor =
        std::function<std::unique_ptr<NetworkPathMonitor>(std::function<void(const NetworkPath&)> onPath)>;

    static constexpr Duration cacheMaxAge = std::chrono::seconds(1800);
    static constexpr Duration minimumAutomaticInterval = std::chrono::seconds(5);

    PublicAddressController(NetworkViewModel& model, Executor& main, Resolve resolve, Now now, Sleep sleep,
                            MakePathMonitor makeMonitor);
    ~PublicAddressController();
    PublicAddressController(const PublicAddressController&) = delete;
    PublicAddressController& operator=(const PublicAddressController&) = delete;

    /// The preference (`enabled`) and whether the open dropdown shows the Network module.
    void update(bool enabled, bool popoverOpen);
    /// Looks up at once, bypassing spacing and cache, when enabled with the Network dropdown open.
    void refresh();

    /// A sleep on the calling task's executor clock (the continuous clock on the main executor).
    static Task<void> sleepOnExecutor(Duration duration);

    // State, for inspection.
    bool isMonitoring() const noexcept { return static_cast<bool>(monitor_); }
    const std::optional<std::string>& currentNetwork() const noexcept { return currentNetwork_; }
    bool hasIPv4() const noexcept { return hasIPv4_; }
    bool hasDeferredLookup() const noexcept { return static_cast<bool>(deferred_); }
    std::size_t cacheCount() const noexcept { return cache_.size(); }

private:
    struct CacheEntry {
        std::string address;
        ContinuousInstant at;
    };
    using Alive = std::shared_ptr<PublicAddressController*>;

    void pathChanged(const std::optional<std::string>& network, bool hasIPv4);
    void scheduleLookup();
    void startLookup();
    void finishLookup(const std::optional<std::string>& address, const std::optional<std::string>& network);
    void deferredFired();
    void setState(PublicAddressState state);

    static Task<void> runLookup(std::weak_ptr<PublicAddressController*> weak, Resolve resolve, bool hasIPv4,
                                std::optional<std::string> network);
    static Task<void> runDeferred(std::weak_ptr<PublicAddressController*> weak, Sleep sleep, Duration wait);

    NetworkViewModel& model_;
    Executor& main_;
    Resolve resolve_;
    Now now_;
    Sleep sleep_;
    MakePathMonitor makeMonitor_;
    bool enabled_ = false;
    bool popoverOpen_ = false;
    std::unique_ptr<NetworkPathMonitor> monitor_;
    std::optional<std::string> currentNetwork_;
    bool hasIPv4_ = true;
    std::map<std::string, CacheEntry, std::less<>> cache_;
    TaskHandle lookup_;
    TaskHandle deferred_;
    std::optional<ContinuousInstant> lastLookupStart_;
    Alive alive_;
};

}  // namespace varnel
