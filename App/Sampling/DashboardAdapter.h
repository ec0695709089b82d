#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

/// Network traffic since launch, summed over Wi-Fi, Ethernet and cellular interfaces.
struct SessionTraffic {
    struct Counters {
        std::string id;
        std::uint64_t totalIn = 0;
        std::uint64_t totalOut = 0;
    };
    std::uint64_t totalIn = 0;
    std::uint64_t totalOut = 0;
    /// The counters of each interface as last seen; never pruned.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, std::less<>> last;

    /// Adds the growth of `counters` since they were last seen (a counter that went down restarted:
    /// its new value is the growth); an interface seen for the first time adds nothing.
    void fold(const Counters& counters);
};

/// The one place where sampling results reach the interface: copies each batch into the view
/// models of the dashboard model. A property is written only when its new value differs; memory
/// amounts, swap, interface rates and session totals are compared by the figure the interface would
/// show. History series are republished only for wanted tiers whose ring received new elements.
/// Main thread only.
class DashboardAdapter {
public:
    enum class HistorySource : std::uint8_t { cpu, memory, network, disks, gpu, battery };
    struct TierKey {
        HistorySource source;
        HistoryRange range;
        friend auto operator<=>(const TierKey&, const TierKey&) = default;
    };
    struct ProcessKey {
        std::int32_t pid = 0;
        std::string name;
        friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
    };
    /// Answers the bundle identifier of a running process, or none.
    using BundleLookup = std::function<std::optional<std::string>(std::int32_t pid)>;

    /// The bundle-identifier cache is emptied before storing an answer when it holds more than this.
    static constexpr std::size_t bundleCacheLimit = 256;

    /// `lookup` gives a process's desktop-file id (the application hands in this machine's, from the
    /// process's systemd scope); without one no process has an id.
    explicit DashboardAdapter(DashboardModel& model, BundleLookup lookup = {});

    /// Copies `batch` (already ingested by `store`) into the view models.
    void apply(const MetricsStore& store, const sampling::SampleBatch& batch);
    /// Sets the live windows for `expectedInterval` (seconds) and republishes changed wanted tiers.
    void publishHistories(const MetricsStore& store, double expectedInterval);
    /// The cached or looked-up bundle identifier of the process (pid, name).
    std::optional<std::string> desktopFileID(std::int32_t pid, const std::string& name);

    /// Every one of the 18 tiers at creation.
    std::set<TierKey> historyWanted;
    const std::optional<double>& lastInterval() const { return lastInterval_; }
    const SessionTraffic& session() const { return session_; }
    std::size_t bundleCacheSize() const { return bundleIdentifiers_.size(); }

private:
    // Looked up without copying the name: (pid, name) as a view.
    struct ProcessKeyView {
        std::int32_t pid;
        std::string_view name;
    };
    struct ProcessKeyHash {
        using is_transparent = void;
        std::size_t operator()(const ProcessKey& key) const noexcept {
            return (*this)(ProcessKeyView{key.pid, key.name});
        }
        std::size_t operator()(const ProcessKeyView& key) const noexcept;
    };
    struct ProcessKeyEqual {
        using is_transparent = void;
        static ProcessKeyView view(const ProcessKey& k) noexcept { return {k.pid, k.name}; }
        static ProcessKeyView view(const ProcessKeyView& k) noexcept { return k; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return view(a).pid == view(b).pid && view(a).name == view(b).name;
        }
    };
    /// The bundle identifier as the cache holds it (looked up and stored on a miss); valid until
    /// the next miss.
    const std::optional<std::string>& cachedDesktopFileID(std::int32_t pid, std::string_view name);
    /// Sets `set` to the rows of `source` (each row's pid, name and figures from `fields`) unless
    /// `held` shows exactly those rows already; an unchanged list builds nothing.
    template <typename Source, typename Fields, typename Set>
    void setRows(const ProcessList& held, const std::vector<Source>& source, Fields fields, Set set);
    void applyCPU(const sampling::CPUSample& sample, const sampling::SampleBatch& batch);
    void applyMemory(const sampling::MemorySample& sample, const sampling::SampleBatch& batch);
    void applyNetwork(const sampling::NetworkSample& sample);
    void applyDisks(const sampling::DisksSample& sample, const sampling::SampleBatch& batch);
    void applyBattery(const sampling::BatterySample& sample);
    void applyGPU(const sampling::GPUSample& sample);
    void applyNetworkProcesses(const MetricsStore& store, const sampling::SampleBatch& batch);

    DashboardModel& model_;
    BundleLookup lookup_;
    std::array<std::int64_t, 18> published_{};
    std::optional<double> lastInterval_;
    SessionTraffic session_;
    std::unordered_map<ProcessKey, std::optional<std::string>, ProcessKeyHash, ProcessKeyEqual>
        bundleIdentifiers_;
};

}  // namespace varnel
