/*
 * Turns each SampleBatch, plus the histories held by the MetricsStore, into writes on the
 * DashboardModel's view models. apply hands every sample present in the batch to a per-module
 * method, then handles network process attribution and battery absence, then calls
 * publishHistories. Many writes are guarded by comparing formatted figures, so a view model is
 * written only when what it shows would change. Process rows get a bundle identifier from a cache
 * keyed by pid and name, filled through the constructor's lookup or, by default, from
 * /proc/<pid>/cgroup. SessionTraffic keeps per-interface counter baselines between batches to add
 * up session transfer.
 */
#include "App/DashboardAdapter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Foundation/Hash.h"
#include "UI/Values/MappedSeries.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

using SampledPoint = HistoryPoint<std::optional<CPUUsage>>;

// Calls set with next only when it differs from current, using nothing but operator==.
template <typename Value, typename Setter>
void writeIfChanged(const Value& current, const Value& next, Setter&& set) {
    if (!(current == next)) set(next);
}

// Case-insensitive search for "thunderbolt" in the name; an absent name gives false. Each char
// goes through unsigned char so tolower never receives a negative value.
bool containsThunderbolt(const std::optional<std::string>& name) {
    if (!name) return false;
    std::string lower = *name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("thunderbolt") != std::string::npos;
}

// Maps the sampled kind to the kind the card shows. Ethernet and bridge interfaces whose display
// name mentions thunderbolt are shown as thunderbolt, tunnels as VPN, and cellular as other.
InterfaceKind shownKind(const NetworkInterfaceSample& interface) {
    switch (interface.kind) {
        case NetworkInterfaceKind::wifi:
            return InterfaceKind::wifi;
        case NetworkInterfaceKind::ethernet:
            return containsThunderbolt(interface.displayName) ? InterfaceKind::thunderbolt
                                                              : InterfaceKind::ethernet;
        case NetworkInterfaceKind::tunnel:
            return InterfaceKind::vpn;
        case NetworkInterfaceKind::bridge:
            return containsThunderbolt(interface.displayName) ? InterfaceKind::thunderbolt
                                                              : InterfaceKind::other;
        case NetworkInterfaceKind::cellular:
        case NetworkInterfaceKind::other:
            return InterfaceKind::other;
    }
    // Reached only for a kind value outside the enumerators.
    return InterfaceKind::other;
}

// What the network card shows of one interface: equal when nothing shown differs.
struct ShownInterface {
    std::string id, displayName;
    InterfaceKind kind;
    std::optional<std::string> localAddress;
    bool isPrimary;
    // Rates are kept as formatted figures, so a rate change that formats the same does not make
    // two entries unequal.
    std::optional<VNFormat::Figure> inRate, outRate;
    friend bool operator==(const ShownInterface&, const ShownInterface&) = default;
};

// Builds the comparable form of a list under one unit; applyNetwork compares the old and new lists
// this way, so the interfaces are replaced only when the card's text would change. An absent rate
// stays absent.
std::vector<ShownInterface> shown(const std::vector<NetworkInterfaceInfo>& list, NetworkUnit unit) {
    std::vector<ShownInterface> result;
    result.reserve(list.size());
    auto figure = [unit](std::optional<double> rate) -> std::optional<VNFormat::Figure> {
        if (!rate) return std::nullopt;
        return VNFormat::figureRate(*rate, unit, false, RateScale::automatic, std::nullopt);
    };
    for (const NetworkInterfaceInfo& i : list)
        result.push_back(
            {i.id, i.displayName, i.kind, i.localAddress, i.isPrimary, figure(i.inRate), figure(i.outRate)});
    return result;
}

// A chart series over a copy of a live ring: values mapped, a gap is none, no extremes.
template <typename Value, typename Map>
SharedSeries liveSeries(const RingBuffer<HistoryPoint<std::optional<Value>>>& ring, Map map) {
    using Point = HistoryPoint<std::optional<Value>>;
    // The ring's totalAppended count is passed along with it. The map runs only on present values,
    // and a gap yields nullopt.
    return std::make_shared<MappedSeries<RingBuffer<Point>>>(
        ring, static_cast<std::uint64_t>(ring.totalAppended()), [](const Point& p) { return p.timestamp; },
        [map](const Point& p) -> std::optional<double> {
            if (!p.value) return std::nullopt;
            return map(*p.value);
        });
}

// A chart series over a copy of an aggregated ring: mean, maximum and minimum mapped.
template <typename Value, typename Map>
SharedSeries spanSeries(const RingBuffer<HistorySpan<Value>>& ring, Map map) {
    using Span = HistorySpan<Value>;
    // Wraps map so that a missing mean, maximum or minimum becomes nullopt on its own, without
    // affecting the other two.
    auto of = [map](const std::optional<Value>& v) -> std::optional<double> {
        if (!v) return std::nullopt;
        return map(*v);
    };
    return std::make_shared<MappedSeries<RingBuffer<Span>>>(
        ring, static_cast<std::uint64_t>(ring.totalAppended()), [](const Span& s) { return s.timestamp; },
        [of](const Span& s) { return of(s.value); }, [of](const Span& s) { return of(s.maximum); },
        [of](const Span& s) { return of(s.minimum); });
}

// Picks the ring for the range: raw points for live, aggregated spans for hour and day. nullptr
// comes back only for a range outside the enumerators.
template <typename Value, typename Map>
SharedSeries tierSeries(const TieredHistory<Value>& history, HistoryRange range, Map map) {
    switch (range) {
        case HistoryRange::live:
            return liveSeries<Value>(history.live(), map);
        case HistoryRange::hour:
            return spanSeries<Value>(history.hour(), map);
        case HistoryRange::day:
            return spanSeries<Value>(history.day(), map);
    }
    return nullptr;
}

// The ring's running append count for the range; publishHistories uses it as a change counter to
// skip rebuilding series whose ring has not grown.
template <typename Value>
std::int64_t appended(const TieredHistory<Value>& history, HistoryRange range) {
    switch (range) {
        case HistoryRange::live:
            return history.live().totalAppended();
        case HistoryRange::hour:
            return history.hour().totalAppended();
        case HistoryRange::day:
            return history.day().totalAppended();
    }
    return 0;
}

// An empty row vector with room reserved for the expected number of rows.
std::vector<ProcessUsage> rows(std::size_t reserve) {
    std::vector<ProcessUsage> result;
    result.reserve(reserve);
    return result;
}

}  // namespace

// The first sight of an id only records a baseline and adds nothing. After that, the growth since
// the last counters is added. A counter that went below its baseline counts in full from zero:
// baseline 1000 and new 1500 adds 500, while baseline 1000 and new 200 adds 200.
void SessionTraffic::fold(const Counters& counters) {
    auto found = last.find(counters.id);
    if (found != last.end()) {
        // The pair is copied out before it is overwritten with the new counters below.
        const auto [oldIn, oldOut] = found->second;
        totalIn += counters.totalIn < oldIn ? counters.totalIn : counters.totalIn - oldIn;
        totalOut += counters.totalOut < oldOut ? counters.totalOut : counters.totalOut - oldOut;
        found->second = {counters.totalIn, counters.totalOut};
    } else {
        last.emplace(counters.id, std::pair{counters.totalIn, counters.totalOut});
    }
}

// Combines pid and name, so the same pid under another name hashes as a different key.
std::size_t DashboardAdapter::ProcessKeyHash::operator()(const ProcessKey& key) const noexcept {
    return hashValues(key.pid, key.name);
}

DashboardAdapter::DashboardAdapter(DashboardModel& model, BundleLookup lookup)
    : model_(model), lookup_(std::move(lookup)) {
    // Without a lookup, identifiers are read from the real /proc tree.
    if (!lookup_) lookup_ = [](std::int32_t pid) { return desktopFileID("/proc", pid); };
    // Every source and range starts out wanted, so the first publishHistories builds all eighteen
    // series.
    for (HistorySource source : {HistorySource::cpu, HistorySource::memory, HistorySource::network,
                                 HistorySource::disks, HistorySource::gpu, HistorySource::battery})
        for (HistoryRange range : allHistoryRanges)
            historyWanted.insert({source, range});
}

void DashboardAdapter::apply(const MetricsStore& store, const SampleBatch& batch) {
    if (batch.cpu) applyCPU(*batch.cpu, batch);
    if (batch.memory) applyMemory(*batch.memory, batch);
    if (batch.network) applyNetwork(*batch.network);
    if (batch.disks) applyDisks(*batch.disks, batch);
    if (batch.battery) applyBattery(*batch.battery);
    if (batch.gpu) applyGPU(*batch.gpu);
    if (batch.processes) {
        // Energy rows carry p.power scaled by 1000 as their value.
        std::vector<ProcessUsage> list = rows(batch.processes->topByEnergy.size());
        for (const auto& p : batch.processes->topByEnergy)
            list.push_back({p.id, p.name, bundleIdentifier(p.id, p.name), p.power * 1000, std::nullopt, 1});
        model_.battery.setProcesses(makeProcessList(std::move(list)));
    }
    // Runs on every batch, even one without a network process sample, because it also reads what
    // the store holds and its availability flag.
    applyNetworkProcesses(store, batch);
    // When the store reports the battery module unavailable, presence is set to false unless it
    // already is false. An unknown (nullopt) presence is set too.
    if (!store.isAvailable(ModuleID::battery) && model_.battery.isPresent() != std::optional<bool>(false))
        model_.battery.setIsPresent(false);
    // Histories are published last, after the current values.
    publishHistories(store, batch.expectedInterval);
}

void DashboardAdapter::applyCPU(const CPUSample& sample, const SampleBatch& batch) {
    CPUViewModel& vm = model_.cpu;
    vm.setHasData(true);
    vm.setUser(sample.total.user);
    vm.setSystem(sample.total.system);
    std::vector<CoreLevel> levels;
    levels.reserve(sample.performanceLevels.size());
    for (std::size_t i = 0; i < sample.performanceLevels.size(); ++i)
        levels.push_back({static_cast<std::int64_t>(i), sample.performanceLevels[i].name});
    // Levels are numbered by their position in the sample; they are written only when they differ.
    if (levels != vm.levels()) vm.setLevels(std::move(levels));
    std::vector<CoreLoad> cores;
    cores.reserve(sample.cores.size());
    for (const CoreUsage& core : sample.cores)
        cores.push_back({core.id, core.performanceLevel, std::min(core.usage.user + core.usage.system, 1.0)});
    if (cores != vm.cores()) vm.setCores(std::move(cores));
    std::optional<LoadAverage> load;
    if (sample.loadAverage)
        load = LoadAverage{sample.loadAverage->oneMinute, sample.loadAverage->fiveMinutes,
                           sample.loadAverage->fifteenMinutes};
    vm.setLoadAverage(load);
    // Uptime is rounded to a whole value before it is set.
    vm.setUptime(std::round(sample.uptime()));
    if (batch.processes) {
        std::vector<ProcessUsage> list = rows(batch.processes->topByCPU.size());
        for (const auto& p : batch.processes->topByCPU)
            list.push_back({p.id, p.name, bundleIdentifier(p.id, p.name), p.cpu, std::nullopt, 1});
        vm.setProcesses(makeProcessList(std::move(list)));
    }
}

void DashboardAdapter::applyMemory(const MemorySample& sample, const SampleBatch& batch) {
    MemoryViewModel& vm = model_.memory;
    vm.setHasData(true);
    // Indexes: 0 total, 1 app, 2 wired, 3 compressed, 4 cached files, 5 free.
    const std::array<double, 6> next{
        static_cast<double>(sample.physical),    static_cast<double>(sample.app),
        static_cast<double>(sample.wired),       static_cast<double>(sample.compressed),
        static_cast<double>(sample.cachedFiles), static_cast<double>(sample.free)};
    const std::array<double, 6> now{vm.totalBytes(),      vm.appBytes(),    vm.wiredBytes(),
                                    vm.compressedBytes(), vm.cachedBytes(), vm.freeBytes()};
    // Used is app plus wired plus compressed. A total of zero gives a share of 0 rather than a
    // division by zero.
    auto usedShare = [](const std::array<double, 6>& a) {
        const double used = a[1] + a[2] + a[3];
        return VNFormat::figurePercent(a[0] == 0 ? 0 : used / a[0]);
    };
    // A change counts only if the used percentage, the used amount or any of the six amounts
    // formats differently than before.
    bool figureChanged =
        usedShare(now) != usedShare(next) || VNFormat::figureMemory(now[1] + now[2] + now[3]) !=
                                                 VNFormat::figureMemory(next[1] + next[2] + next[3]);
    for (std::size_t i = 0; i < 6 && !figureChanged; ++i)
        figureChanged = VNFormat::figureMemory(now[i]) != VNFormat::figureMemory(next[i]);
    // The six amounts are written together, so the shown breakdown always comes from one sample;
    // byte changes that format the same are dropped.
    if (figureChanged) {
        vm.setTotalBytes(next[0]);
        vm.setAppBytes(next[1]);
        vm.setWiredBytes(next[2]);
        vm.setCompressedBytes(next[3]);
        vm.setCachedBytes(next[4]);
        vm.setFreeBytes(next[5]);
    }
    vm.setPressure(sample.pressureFraction);
    // The level is converted by numeric value. An absent pressure leaves the previous level in
    // place.
    if (sample.pressure) vm.setPressureLevel(static_cast<PressureLevel>(static_cast<int>(*sample.pressure)));
    const std::optional<double> swapUsed =
        sample.swapUsed ? std::optional<double>(static_cast<double>(*sample.swapUsed)) : std::nullopt;
    const std::optional<double>& oldSwap = vm.swapUsedBytes();
    // Swap used is written when it appears or disappears, or when its formatted figure changes.
    if (swapUsed.has_value() != oldSwap.has_value() ||
        (swapUsed && VNFormat::figureMemory(*swapUsed) != VNFormat::figureMemory(*oldSwap)))
        vm.setSwapUsedBytes(swapUsed);
    vm.setSwapTotalBytes(sample.swapTotal ? std::optional<double>(static_cast<double>(*sample.swapTotal))
                                          : std::nullopt);
    if (batch.processes) {
        std::vector<ProcessUsage> list = rows(batch.processes->topByMemory.size());
        for (const auto& p : batch.processes->topByMemory)
            list.push_back({p.id, p.name, bundleIdentifier(p.id, p.name), static_cast<double>(p.memory),
                            std::nullopt, 1});
        vm.setProcesses(makeProcessList(std::move(list)));
    }
}

void DashboardAdapter::applyNetwork(const NetworkSample& sample) {
    NetworkViewModel& vm = model_.network;
    vm.setHasData(true);
    std::vector<NetworkInterfaceInfo> list;
    list.reserve(sample.interfaces.size());
    for (const NetworkInterfaceSample& i : sample.interfaces) {
        std::optional<std::string> address;
        // The address is the first IPv4 address, else the first IPv6 address, else none.
        if (!i.ipv4Addresses.empty())
            address = i.ipv4Addresses.front();
        else if (!i.ipv6Addresses.empty())
            address = i.ipv6Addresses.front();
        // The display name falls back to the id. An interface without rates gets absent in and out
        // rates.
        list.push_back({i.id, i.displayName.value_or(i.id), shownKind(i), address,
                        i.rates ? std::optional(i.rates->inBytesPerSecond) : std::nullopt,
                        i.rates ? std::optional(i.rates->outBytesPerSecond) : std::nullopt, i.isPrimary});
    }
    const NetworkUnit unit = model_.preferences.networkUnit();
    if (shown(vm.interfaces(), unit) != shown(list, unit)) vm.setInterfaces(std::move(list));
    vm.setIsConnected(sample.isConnected);
    // Total rates are shown only when the sample marks its total as complete; otherwise they are
    // cleared.
    vm.setInRate(sample.isTotalComplete ? std::optional(sample.total.inBytesPerSecond) : std::nullopt);
    vm.setOutRate(sample.isTotalComplete ? std::optional(sample.total.outBytesPerSecond) : std::nullopt);
    for (const NetworkInterfaceSample& i : sample.interfaces) {
        // Only Wi-Fi, Ethernet and cellular counters add to session traffic; tunnel, bridge and
        // other interfaces are left out.
        if (i.kind == NetworkInterfaceKind::wifi || i.kind == NetworkInterfaceKind::ethernet ||
            i.kind == NetworkInterfaceKind::cellular)
            session_.fold({i.id, i.totalIn, i.totalOut});
    }
    const double in = static_cast<double>(session_.totalIn);
    const double out = static_cast<double>(session_.totalOut);
    // Session totals are written only when their storage figure changes.
    if (VNFormat::figureStorage(in) != VNFormat::figureStorage(vm.sessionIn())) vm.setSessionIn(in);
    if (VNFormat::figureStorage(out) != VNFormat::figureStorage(vm.sessionOut())) vm.setSessionOut(out);
}

void DashboardAdapter::applyDisks(const DisksSample& sample, const SampleBatch& batch) {
    DisksViewModel& vm = model_.disks;
    vm.setHasData(true);
    std::vector<VolumeInfo> volumes;
    volumes.reserve(sample.volumes.size());
    // Available space counts purgeable space as available.
    for (const VolumeSample& v : sample.volumes)
        volumes.push_back({v.id, v.name, static_cast<double>(v.totalBytes),
                           static_cast<double>(v.availableIncludingPurgeable()), v.isInternal, v.isRoot,
                           v.fileSystem, v.purgeableBytes});
    if (volumes != vm.volumes()) vm.setVolumes(std::move(volumes));
    vm.setReadRate(sample.isTotalComplete ? std::optional(sample.total.readBytesPerSecond) : std::nullopt);
    vm.setWriteRate(sample.isTotalComplete ? std::optional(sample.total.writeBytesPerSecond) : std::nullopt);
    if (batch.processes) {
        std::vector<ProcessUsage> list = rows(batch.processes->topByDisk.size());
        for (const auto& p : batch.processes->topByDisk)
            list.push_back(
                {p.id, p.name, bundleIdentifier(p.id, p.name), p.diskReadRate, p.diskWriteRate, 1});
        vm.setProcesses(makeProcessList(std::move(list)));
    }
}

void DashboardAdapter::applyBattery(const BatterySample& sample) {
    BatteryViewModel& vm = model_.battery;
    // Any battery sample marks the battery present.
    vm.setIsPresent(true);
    vm.setLevel(sample.charge);
    std::optional<BatteryState> state;
    // The state stays nullopt for a sampled value outside the four listed.
    switch (sample.state) {
        case SampledBatteryState::charging:
            state = BatteryState::charging;
            break;
        case SampledBatteryState::discharging:
            state = BatteryState::discharging;
            break;
        case SampledBatteryState::pluggedNotCharging:
            state = BatteryState::pluggedNotCharging;
            break;
        case SampledBatteryState::charged:
            state = BatteryState::charged;
            break;
    }
    vm.setState(state);
    std::optional<BatteryChargeHold> hold;
    // A charge hold is reported only while plugged in and not charging; in every other case the
    // hold is cleared.
    if (sample.state == SampledBatteryState::pluggedNotCharging && sample.chargeHold) {
        const auto& value = sample.chargeHold->value;
        if (const auto* limit = std::get_if<ChargeHold::ChargeLimit>(&value))
            hold = BatteryChargeHold::chargeLimit(limit->limit);
        else if (std::holds_alternative<ChargeHold::OnHold>(value))
            hold = BatteryChargeHold::onHold();
        else if (std::holds_alternative<ChargeHold::Other>(value))
            hold = BatteryChargeHold::other();
        else
            hold = BatteryChargeHold::unknown();
    }
    vm.setChargeHold(hold);
    // Time to empty while discharging; time to full in every other state.
    vm.setTimeRemaining(sample.state == SampledBatteryState::discharging ? sample.timeToEmpty
                                                                         : sample.timeToFull);
    vm.setCycleCount(sample.cycleCount);
    std::optional<double> health;
    // Health is nominal over design capacity, capped at 1.0, and needs a design capacity of at
    // least 1. For example 4500/5000 gives 0.9 and 5200/5000 gives 1.0.
    if (sample.nominalCapacity && sample.designCapacity && *sample.designCapacity >= 1)
        health = std::min(
            static_cast<double>(*sample.nominalCapacity) / static_cast<double>(*sample.designCapacity), 1.0);
    vm.setHealth(health);
    vm.setCondition(sample.condition ? std::optional(BatteryCondition::fromSystemText(*sample.condition))
                                     : std::nullopt);
    vm.setBatteryPower(sample.batteryPower);
    std::optional<double> adapterWatts;
    // Adapter watts are shown only on external power, when the adapter reports them.
    if (sample.isOnExternalPower && sample.adapter && sample.adapter->watts)
        adapterWatts = static_cast<double>(*sample.adapter->watts);
    vm.setAdapterWatts(adapterWatts);
    vm.setSystemPower(sample.systemPower);
}

void DashboardAdapter::applyGPU(const GPUSample& sample) {
    GPUViewModel& vm = model_.gpu;
    vm.setHasData(true);
    vm.setName(sample.model);
    vm.setDeviceUtilization(sample.deviceUtilization);
    vm.setRendererUtilization(sample.rendererUtilization);
    vm.setTilerUtilization(sample.tilerUtilization);
    vm.setMemoryInUseBytes(sample.memoryInUse ? std::optional(static_cast<double>(*sample.memoryInUse))
                                              : std::nullopt);
}

void DashboardAdapter::applyNetworkProcesses(const MetricsStore& store, const SampleBatch& batch) {
    NetworkViewModel& vm = model_.network;
    const std::optional<NetworkProcessSample>& held = store.networkProcesses();
    // Rows are rebuilt only when the batch carries a network process sample equal to the one the
    // store holds. If the store holds none, everything is cleared. If the batch has none but the
    // store does, the last rows stay as they are.
    if (batch.networkProcesses && held && *held == *batch.networkProcesses) {
        std::vector<ProcessUsage> list = rows(held->top.size());
        for (const NetworkProcessUsage& p : held->top)
            list.push_back(
                {p.id, p.name, bundleIdentifier(p.id, p.name), p.inRate, p.outRate, p.processCount});
        vm.setProcesses(makeProcessList(std::move(list)));
        vm.setAttributedInRate(held->attributedInRate);
        vm.setAttributedOutRate(held->attributedOutRate);
        vm.setProcessesTotalInRate(held->totalInRate);
        vm.setProcessesTotalOutRate(held->totalOutRate);
    } else if (!held) {
        vm.setProcesses(nullptr);
        vm.setAttributedInRate(std::nullopt);
        vm.setAttributedOutRate(std::nullopt);
        vm.setProcessesTotalInRate(std::nullopt);
        vm.setProcessesTotalOutRate(std::nullopt);
    }
    // Availability is refreshed on every call, whichever branch ran.
    vm.setProcessesAvailable(!store.networkProcessesUnavailable());
}

void DashboardAdapter::publishHistories(const MetricsStore& store, double x) {
    // The live window spans 60 expected intervals: a 2 s interval gives 120 s.
    const double live = x * 60;
    model_.cpu.setLiveWindow(live);
    model_.memory.setLiveWindow(live);
    model_.network.setLiveWindow(live);
    model_.disks.setLiveWindow(live);
    model_.gpu.setLiveWindow(live);
    // The battery window uses an interval of at least 60, so it is never under 3600. A 2 s
    // interval gives 3600, and a 120 s interval gives 7200.
    model_.battery.setLiveWindow(std::max(x, 60.0) * 60);
    lastInterval_ = x;

    // For each range the counter is the ring's append count when wanted, else 0, kept in
    // published_ at source*3 + range. A range whose counter matches its slot is skipped. Otherwise
    // the slot is updated and the series is rebuilt, or it is removed once when no longer wanted;
    // later passes then see 0 and skip.
    auto publish = [this](HistorySource source, const auto& history, auto&& set, auto&& remove) {
        for (HistoryRange range : allHistoryRanges) {
            const bool wanted = historyWanted.contains({source, range});
            const std::int64_t count = wanted ? appended(history, range) : 0;
            std::int64_t& seen =
                published_[static_cast<std::size_t>(source) * 3 + static_cast<std::size_t>(range)];
            if (count == seen) continue;
            seen = count;
            if (wanted)
                set(range);
            else
                remove(range);
        }
    };
    // Builds a remover bound to one view model that erases a range's entry from its history map.
    auto erase = [](auto& vm) {
        return [&vm](HistoryRange range) { vm.modifyHistory([range](auto& h) { h.erase(range); }); };
    };

    const auto& cpu = store.cpuHistory();
    publish(
        HistorySource::cpu, cpu,
        [&](HistoryRange r) {
            // Both CPU series are built from the same tier, so they share timestamps.
            CPUHistory h{tierSeries(cpu, r, [](const CPUUsage& v) { return v.user; }),
                         tierSeries(cpu, r, [](const CPUUsage& v) { return v.system; })};
            model_.cpu.modifyHistory([&](CPUViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.cpu));
    const auto& memory = store.memoryHistory();
    publish(
        HistorySource::memory, memory,
        [&](HistoryRange r) {
            // Memory history shows the used fraction and the pressure fraction.
            MemoryHistory h{
                tierSeries(memory, r, [](const MemoryHistoryValue& v) { return v.usedFraction; }),
                tierSeries(memory, r, [](const MemoryHistoryValue& v) { return v.pressureFraction; })};
            model_.memory.modifyHistory([&](MemoryViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.memory));
    const auto& network = store.networkHistory();
    publish(
        HistorySource::network, network,
        [&](HistoryRange r) {
            // Network history has one series each for incoming and outgoing rates.
            FlowHistory h{tierSeries(network, r, [](const TransferRates& v) { return v.inBytesPerSecond; }),
                          tierSeries(network, r, [](const TransferRates& v) { return v.outBytesPerSecond; })};
            model_.network.modifyHistory([&](NetworkViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.network));
    const auto& disks = store.diskHistory();
    publish(
        HistorySource::disks, disks,
        [&](HistoryRange r) {
            // Disk history has one series each for read and write rates.
            FlowHistory h{tierSeries(disks, r, [](const DiskIORates& v) { return v.readBytesPerSecond; }),
                          tierSeries(disks, r, [](const DiskIORates& v) { return v.writeBytesPerSecond; })};
            model_.disks.modifyHistory([&](DisksViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.disks));
    const auto& gpu = store.gpuHistory();
    publish(
        HistorySource::gpu, gpu,
        [&](HistoryRange r) {
            // GPU history keeps only device utilization.
            SharedSeries s = tierSeries(gpu, r, [](const GPUHistoryValue& v) { return v.device; });
            model_.gpu.modifyHistory([&](GPUViewModel::History& m) { m[r] = std::move(s); });
        },
        erase(model_.gpu));
    const auto& battery = store.batteryHistory();
    publish(
        HistorySource::battery, battery,
        [&](HistoryRange r) {
            // Battery history keeps only the charge level.
            SharedSeries s = tierSeries(battery, r, [](const BatteryHistoryValue& v) { return v.charge; });
            model_.battery.modifyHistory([&](BatteryViewModel::History& m) { m[r] = std::move(s); });
        },
        erase(model_.battery));
}

// Each list is cleared only when set, while the network attribution rates are always cleared.
void DashboardAdapter::clearProcessLists() {
    if (model_.cpu.processes()) model_.cpu.setProcesses(nullptr);
    if (model_.memory.processes()) model_.memory.setProcesses(nullptr);
    if (model_.disks.processes()) model_.disks.setProcesses(nullptr);
    if (model_.battery.processes()) model_.battery.setProcesses(nullptr);
    NetworkViewModel& network = model_.network;
    if (network.processes()) network.setProcesses(nullptr);
    network.setAttributedInRate(std::nullopt);
    network.setAttributedOutRate(std::nullopt);
    network.setProcessesTotalInRate(std::nullopt);
    network.setProcessesTotalOutRate(std::nullopt);
}

// Results are cached by pid and name, so a reused pid under a new name is looked up again. Absent
// answers are cached as well.
std::optional<std::string> DashboardAdapter::bundleIdentifier(std::int32_t pid, const std::string& name) {
    ProcessKey key{pid, name};
    if (auto found = bundleIdentifiers_.find(key); found != bundleIdentifiers_.end()) return found->second;
    std::optional<std::string> answer = lookup_(pid);
    // Once the cache passes its limit it is emptied all at once before the new entry is inserted.
    if (bundleIdentifiers_.size() > bundleCacheLimit) bundleIdentifiers_.clear();
    bundleIdentifiers_.emplace(std::move(key), answer);
    return answer;
}

std::optional<std::string> DashboardAdapter::desktopFileID(const std::filesystem::path& proc,
                                                           std::int32_t pid) {
    // A pid of zero or below is never looked up.
    if (pid <= 0) return std::nullopt;
    // The whole cgroup file is read; a file that cannot be opened gives none.
    std::ifstream in(proc / std::to_string(pid) / "cgroup");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return desktopFileIDFromCgroup(text.str());
}

std::optional<std::string> DashboardAdapter::desktopFileIDFromCgroup(std::string_view text) {
    // cgroup v2 has one line "0::<path>"; under v1 the name=systemd line carries the same path.
    std::string_view path;
    // Scans line by line. A "name=systemd" line keeps the scan going in case a "0::" line follows,
    // and a "0::" line ends it.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.starts_with("0::") || line.find(":name=systemd:") != std::string_view::npos) {
            // The path is everything after the second colon: "1:name=systemd:/a/b" gives "/a/b".
            path = line.substr(line.find(':', line.find(':') + 1) + 1);
            if (line.starts_with("0::")) break;
        }
    }
    // Only the last path component is used. No matching line leaves the path empty, which fails
    // the prefix test below.
    const std::size_t slash = path.rfind('/');
    std::string_view unit = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!unit.starts_with("app-")) return std::nullopt;
    unit.remove_prefix(4);
    // For "app-launcher-org.example.App-4321.scope", dropping the prefix, the suffix and the part
    // after the last dash leaves "launcher-org.example.App".
    if (unit.ends_with(".scope")) {
        unit.remove_suffix(6);
        const std::size_t dash = unit.rfind('-');  // the random part
        if (dash == std::string_view::npos) return std::nullopt;
        unit = unit.substr(0, dash);
    } else if (unit.ends_with(".service")) {
        unit.remove_suffix(8);
        if (const std::size_t at = unit.find('@'); at != std::string_view::npos) unit = unit.substr(0, at);
    } else {
        return std::nullopt;
    }
    // What remains is "[<launcher>-]<id>"; dashes inside the id are escaped as "\x2d".
    if (const std::size_t dash = unit.find('-'); dash != std::string_view::npos) unit = unit.substr(dash + 1);
    // Any dash still left means more than one leading segment, so there is no answer.
    if (unit.empty() || unit.find('-') != std::string_view::npos) return std::nullopt;
    std::string id;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        // "org.example.My\x2dApp" becomes "org.example.My-App". Adding 3 plus the loop's increment
        // skips all four escape characters.
        if (unit.substr(i).starts_with("\\x2d")) {
            id.push_back('-');
            i += 3;
        } else {
            id.push_back(unit[i]);
        }
    }
    // A trailing ".desktop" is removed, so the result is the bare id.
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    return id;
}

}  // namespace varnel
