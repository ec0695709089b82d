/*
 * Turns each sample batch and the metrics store into the dashboard's view models. apply() hands
 * each part the batch carries to its own step, which writes single figures and rebuilds a list
 * only when it would look different, then publishes chart series for each history source and range
 * whose appended count has moved. Process rows get a desktop file ID through a cache keyed by pid
 * and name and filled from the lookup function. `session_` sums network traffic across batches,
 * and `published_` keeps the last appended count published for each source and range.
 */
#include "App/Sampling/DashboardAdapter.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Hash.h"
#include "UI/Values/MappedSeries.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

using SampledPoint = HistoryPoint<std::optional<sampling::CPUUsage>>;

template <typename Value, typename Setter>
void writeIfChanged(const Value& current, const Value& next, Setter&& set) {
    if (!(current == next)) set(next);
}

// The space in use that the volume shows: given only where the file system tells its free space
// apart from the available space (root's reserve), else the interface takes total − available.
std::optional<double> shownUsedBytes(const sampling::VolumeSample& volume) {
    // Without a separate free figure the used amount is left to the interface, which takes total
    // minus available: a 100 GB volume with 40 GB available then shows 60 GB used.
    if (!volume.freeBytes) return std::nullopt;
    return static_cast<double>(volume.usedExcludingPurgeable());
}

// Whether the name holds "thunderbolt" in any case (ASCII case folding: the word is ASCII). Searched
// in place: a batch whose interfaces did not change allocates nothing.
bool containsThunderbolt(const std::optional<std::string>& name) {
    if (!name) return false;
    constexpr std::string_view word = "thunderbolt";
    // The cast to unsigned char keeps std::tolower defined for bytes above 127 in non-ASCII names.
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // Each name character is lowered and compared with the already lowercase word, so "ThunderBolt
    // Bridge" matches at its first character.
    const auto found = std::search(name->begin(), name->end(), word.begin(), word.end(),
                                   [&](char a, char b) { return lower(a) == b; });
    return found != name->end();
}

// Maps the sampler's interface kind to the kind the card shows. Ethernet and bridge interfaces
// whose name holds "thunderbolt" show as Thunderbolt, tunnels show as VPN, and cellular or other
// interfaces show as other.
InterfaceKind shownKind(const sampling::NetworkInterfaceSample& interface) {
    switch (interface.kind) {
        case sampling::NetworkInterfaceKind::wifi:
            return InterfaceKind::wifi;
        case sampling::NetworkInterfaceKind::ethernet:
            return containsThunderbolt(interface.displayName) ? InterfaceKind::thunderbolt
                                                              : InterfaceKind::ethernet;
        case sampling::NetworkInterfaceKind::tunnel:
            return InterfaceKind::vpn;
        case sampling::NetworkInterfaceKind::bridge:
            return containsThunderbolt(interface.displayName) ? InterfaceKind::thunderbolt
                                                              : InterfaceKind::other;
        case sampling::NetworkInterfaceKind::cellular:
        case sampling::NetworkInterfaceKind::other:
            return InterfaceKind::other;
    }
    // Reached only for a value outside the listed enumerators; it keeps every path returning.
    return InterfaceKind::other;
}

// A chart series over a copy of a live ring: values mapped, a gap is none, no extremes.
template <typename Value, typename Map>
SharedSeries liveSeries(const RingBuffer<HistoryPoint<std::optional<Value>>>& ring, Map map) {
    using Point = HistoryPoint<std::optional<Value>>;
    // The ring is handed over with its total appended count. A point with no value maps to none,
    // so a missed sample draws as a gap, not as zero.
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
    // A span whose mean, maximum or minimum is absent gives none for that one line only.
    auto of = [map](const std::optional<Value>& v) -> std::optional<double> {
        if (!v) return std::nullopt;
        return map(*v);
    };
    // One mapping yields three lines per span: the mean from `value`, then the maximum and the
    // minimum.
    return std::make_shared<MappedSeries<RingBuffer<Span>>>(
        ring, static_cast<std::uint64_t>(ring.totalAppended()), [](const Span& s) { return s.timestamp; },
        [of](const Span& s) { return of(s.value); }, [of](const Span& s) { return of(s.maximum); },
        [of](const Span& s) { return of(s.minimum); });
}

template <typename Value, typename Map>
SharedSeries tierSeries(const TieredHistory<Value>& history, HistoryRange range, Map map) {
    // Live reads raw points; hour and day read aggregated spans, which are the only ones that
    // carry extremes.
    switch (range) {
        case HistoryRange::live:
            return liveSeries<Value>(history.live(), map);
        case HistoryRange::hour:
            return spanSeries<Value>(history.hour(), map);
        case HistoryRange::day:
            return spanSeries<Value>(history.day(), map);
    }
    // Only a range outside the three enumerators gets no series.
    return nullptr;
}

template <typename Value>
std::int64_t appended(const TieredHistory<Value>& history, HistoryRange range) {
    // The count is read from the same ring that tierSeries charts for the range, so
    // publishHistories rebuilds a series exactly when that ring has taken new entries.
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

}  // namespace

// The first reading of an interface id only records its counters as a baseline. Later readings add
// the difference; a counter lower than before counts its whole new value. With a last in-count of
// 1000, a reading of 1500 adds 500, and a following reading of 200 adds 200.
void SessionTraffic::fold(const Counters& counters) {
    auto found = last.find(counters.id);
    if (found != last.end()) {
        const auto [oldIn, oldOut] = found->second;
        totalIn += counters.totalIn < oldIn ? counters.totalIn : counters.totalIn - oldIn;
        totalOut += counters.totalOut < oldOut ? counters.totalOut : counters.totalOut - oldOut;
        // The latest counters become the baseline for the next reading of this id.
        found->second = {counters.totalIn, counters.totalOut};
    } else {
        last.emplace(counters.id, std::pair{counters.totalIn, counters.totalOut});
    }
}

// Pid and name are hashed together, so the cache can be searched with a pid and a name view
// without building a string.
std::size_t DashboardAdapter::ProcessKeyHash::operator()(const ProcessKeyView& key) const noexcept {
    return hashValues(key.pid, key.name);
}

// One row's figures as a source list gives them.
struct RowFigures {
    std::int32_t pid;
    // A reference into the source entry: a RowFigures must not outlive the list it was read from.
    const std::string& name;
    double value;
    // The second column, such as disk write rate or network out rate; none where the list has one
    // figure.
    std::optional<double> secondaryValue;
    // 1 for single-process rows; network rows carry their process count.
    std::int64_t groupCount;
};

template <typename Source, typename Fields, typename Set>
void DashboardAdapter::setRows(const ProcessList& held, const std::vector<Source>& source, Fields fields,
                               Set set) {
    // An absent list or a size change means a rebuild; otherwise each row is checked in place, so
    // an unchanged list builds nothing.
    bool same = held && held->size() == source.size();
    for (std::size_t i = 0; same && i < source.size(); ++i) {
        const RowFigures row = fields(source[i]);
        const ProcessUsage& shown = (*held)[i];
        // The desktop file ID is compared too, so a row whose lookup answers differently after the
        // cache was emptied gets rebuilt.
        same = shown.pid == row.pid && shown.name == row.name && shown.value == row.value &&
               shown.secondaryValue == row.secondaryValue && shown.groupCount == row.groupCount &&
               shown.desktopFileID == cachedDesktopFileID(row.pid, row.name);
    }
    if (same) return;
    std::vector<ProcessUsage> list;
    list.reserve(source.size());
    for (const Source& entry : source) {
        const RowFigures row = fields(entry);
        // Fields follow ProcessUsage's order: pid, name, desktop file ID, value, secondary value,
        // group count.
        list.push_back({row.pid, row.name, cachedDesktopFileID(row.pid, row.name), row.value,
                        row.secondaryValue, row.groupCount});
    }
    set(makeProcessList(std::move(list)));
}

DashboardAdapter::DashboardAdapter(DashboardModel& model, BundleLookup lookup)
    : model_(model), lookup_(std::move(lookup)) {
    // A missing lookup becomes one that always answers none, so cachedDesktopFileID can call
    // `lookup_` without a check.
    if (!lookup_) lookup_ = [](std::int32_t) { return std::optional<std::string>(); };
    // Every source and range starts out wanted; an entry taken out of `historyWanted` has its
    // series erased by the next publishHistories.
    for (HistorySource source : {HistorySource::cpu, HistorySource::memory, HistorySource::network,
                                 HistorySource::disks, HistorySource::gpu, HistorySource::battery})
        for (HistoryRange range : allHistoryRanges)
            historyWanted.insert({source, range});
}

void DashboardAdapter::apply(const MetricsStore& store, const sampling::SampleBatch& batch) {
    if (batch.cpu) applyCPU(*batch.cpu, batch);
    if (batch.memory) applyMemory(*batch.memory, batch);
    if (batch.network) applyNetwork(*batch.network);
    if (batch.disks) applyDisks(*batch.disks, batch);
    if (batch.battery) applyBattery(*batch.battery);
    if (batch.gpu) applyGPU(*batch.gpu);
    // The energy list feeds the battery card, with power scaled by 1000 for the row value: 0.25
    // gives 250.
    if (batch.processes) {
        setRows(
            model_.battery.processes(), batch.processes->topByEnergy,
            [](const auto& p) {
                return RowFigures{p.id, p.name, p.power * 1000, std::nullopt, 1};
            },
            [this](ProcessList list) { model_.battery.setProcesses(std::move(list)); });
    }
    // This runs on every batch, even one without network processes, because it also clears the
    // rows when the store holds none and refreshes availability.
    applyNetworkProcesses(store, batch);
    // Absence is written only when the flag is not already false, so repeated batches without a
    // battery write nothing.
    if (!store.isAvailable(ModuleID::battery) && model_.battery.isPresent() != std::optional<bool>(false))
        model_.battery.setIsPresent(false);
    // Histories come last and size their live windows from the batch's expected interval.
    publishHistories(store, batch.expectedInterval);
}

void DashboardAdapter::applyCPU(const sampling::CPUSample& sample, const sampling::SampleBatch& batch) {
    CPUViewModel& vm = model_.cpu;
    vm.setHasData(true);
    vm.setUser(sample.total.user);
    vm.setSystem(sample.total.system);
    // Lists are compared in place first, so an unchanged list builds nothing.
    const auto levelOf = [&](std::size_t i) {
        return CoreLevel{static_cast<std::int64_t>(i), sample.performanceLevels[i].name};
    };
    // The levels match when the counts agree and each held level has its index as id and the same
    // system name.
    bool sameLevels = vm.levels().size() == sample.performanceLevels.size();
    for (std::size_t i = 0; sameLevels && i < sample.performanceLevels.size(); ++i)
        sameLevels = vm.levels()[i].id == static_cast<std::int64_t>(i) &&
                     vm.levels()[i].systemName == sample.performanceLevels[i].name;
    if (!sameLevels) {
        std::vector<CoreLevel> levels;
        levels.reserve(sample.performanceLevels.size());
        for (std::size_t i = 0; i < sample.performanceLevels.size(); ++i)
            levels.push_back(levelOf(i));
        vm.setLevels(std::move(levels));
    }
    const auto loadOf = [](const sampling::CoreUsage& core) {
        // Core load is user plus system, capped at 1: 0.7 and 0.35 give 1.0.
        return CoreLoad{core.id, core.performanceLevel, std::min(core.usage.user + core.usage.system, 1.0)};
    };
    // A reading without per-core figures (only the dropdown and the bar's cores graph ask for them)
    // leaves the cores of the last one that had them (on the same processor's levels): a dropdown opened
    // again lays its Cores card out with them until its own first reading comes, which on a busy machine may
    // be after it showed, rather than mapping without the card and growing by it under the pointer.
    bool sameCores = (sample.cores.empty() && sameLevels) || vm.cores().size() == sample.cores.size();
    for (std::size_t i = 0; sameCores && i < sample.cores.size(); ++i)
        sameCores = vm.cores()[i] == loadOf(sample.cores[i]);
    if (!sameCores) {
        std::vector<CoreLoad> cores;
        cores.reserve(sample.cores.size());
        for (const sampling::CoreUsage& core : sample.cores)
            cores.push_back(loadOf(core));
        vm.setCores(std::move(cores));
    }
    std::optional<LoadAverage> load;
    if (sample.loadAverage)
        load = LoadAverage{sample.loadAverage->oneMinute, sample.loadAverage->fiveMinutes,
                           sample.loadAverage->fifteenMinutes};
    vm.setLoadAverage(load);
    // Uptime is rounded to a whole number before it reaches the view model.
    vm.setUptime(std::round(sample.uptime()));
    if (batch.processes) {
        setRows(
            vm.processes(), batch.processes->topByCPU,
            [](const auto& p) {
                return RowFigures{p.id, p.name, p.cpu, std::nullopt, 1};
            },
            [&vm](ProcessList list) { vm.setProcesses(std::move(list)); });
    }
}

void DashboardAdapter::applyMemory(const sampling::MemorySample& sample, const sampling::SampleBatch& batch) {
    MemoryViewModel& vm = model_.memory;
    vm.setHasData(true);
    // Both arrays use one order, total, app, wired, compressed, cached, free; usedShare reads
    // indices 1 to 3 as used over index 0.
    const std::array<double, 6> next{
        static_cast<double>(sample.physical),    static_cast<double>(sample.app),
        static_cast<double>(sample.wired),       static_cast<double>(sample.compressed),
        static_cast<double>(sample.cachedFiles), static_cast<double>(sample.free)};
    const std::array<double, 6> now{vm.totalBytes(),      vm.appBytes(),    vm.wiredBytes(),
                                    vm.compressedBytes(), vm.cachedBytes(), vm.freeBytes()};
    auto usedShare = [](const std::array<double, 6>& a) {
        const double used = a[1] + a[2] + a[3];
        // A zero total gives a share of 0, not a division by zero.
        return VNFormat::figurePercent(a[0] == 0 ? 0 : used / a[0]);
    };
    // The six byte counts are written together only when some shown text would change: the used
    // percentage, the used amount or one of the six figures. A drift below display precision
    // writes nothing.
    bool figureChanged =
        usedShare(now) != usedShare(next) || VNFormat::figureMemory(now[1] + now[2] + now[3]) !=
                                                 VNFormat::figureMemory(next[1] + next[2] + next[3]);
    for (std::size_t i = 0; i < 6 && !figureChanged; ++i)
        figureChanged = VNFormat::figureMemory(now[i]) != VNFormat::figureMemory(next[i]);
    if (figureChanged) {
        vm.setTotalBytes(next[0]);
        vm.setAppBytes(next[1]);
        vm.setWiredBytes(next[2]);
        vm.setCompressedBytes(next[3]);
        vm.setCachedBytes(next[4]);
        vm.setFreeBytes(next[5]);
    }
    vm.setHasCompressor(sample.hasCompressor);
    vm.setPressure(sample.pressureFraction);
    // The pressure level is converted by its integer value, so the two enums must list their
    // levels in the same order.
    if (sample.pressure) vm.setPressureLevel(static_cast<PressureLevel>(static_cast<int>(*sample.pressure)));
    const std::optional<double> swapUsed =
        sample.swapUsed ? std::optional<double>(static_cast<double>(*sample.swapUsed)) : std::nullopt;
    const std::optional<double>& oldSwap = vm.swapUsedBytes();
    // Swap used is written when it appears or disappears, or when its shown figure changes.
    if (swapUsed.has_value() != oldSwap.has_value() ||
        (swapUsed && VNFormat::figureMemory(*swapUsed) != VNFormat::figureMemory(*oldSwap)))
        vm.setSwapUsedBytes(swapUsed);
    vm.setSwapTotalBytes(sample.swapTotal ? std::optional<double>(static_cast<double>(*sample.swapTotal))
                                          : std::nullopt);
    if (batch.processes) {
        setRows(
            vm.processes(), batch.processes->topByMemory,
            [](const auto& p) {
                return RowFigures{p.id, p.name, static_cast<double>(p.memory), std::nullopt, 1};
            },
            [&vm](ProcessList list) { vm.setProcesses(std::move(list)); });
    }
}

void DashboardAdapter::applyNetwork(const sampling::NetworkSample& sample) {
    NetworkViewModel& vm = model_.network;
    vm.setHasData(true);
    const NetworkUnit unit = model_.preferences.networkUnit();
    // First IPv4 address, else first IPv6 address, else none.
    const auto addressOf = [](const sampling::NetworkInterfaceSample& i) -> const std::string* {
        if (!i.ipv4Addresses.empty()) return &i.ipv4Addresses.front();
        if (!i.ipv6Addresses.empty()) return &i.ipv6Addresses.front();
        return nullptr;
    };
    // Rates are compared by the figure they show in the user's network unit, so a change the card
    // would not show rebuilds nothing.
    const auto figure = [unit](std::optional<double> rate) -> std::optional<VNFormat::Figure> {
        if (!rate) return std::nullopt;
        return VNFormat::figureRate(*rate, unit, false, RateScale::automatic, std::nullopt);
    };
    const auto rate = [](const sampling::NetworkInterfaceSample& i, bool in) -> std::optional<double> {
        if (!i.rates) return std::nullopt;
        return in ? i.rates->inBytesPerSecond : i.rates->outBytesPerSecond;
    };
    // Compared as the card shows them (rates by their figure), in place: nothing is built when the
    // list would look the same.
    const std::vector<NetworkInterfaceInfo>& held = vm.interfaces();
    bool same = held.size() == sample.interfaces.size();
    for (std::size_t n = 0; same && n < held.size(); ++n) {
        const sampling::NetworkInterfaceSample& i = sample.interfaces[n];
        const NetworkInterfaceInfo& h = held[n];
        const std::string* address = addressOf(i);
        // The display name falls back to the id, just as value_or does when the list is built, so
        // a nameless interface still compares equal.
        same = h.id == i.id && h.displayName == (i.displayName ? *i.displayName : i.id) &&
               h.kind == shownKind(i) &&
               (address ? h.localAddress && *h.localAddress == *address : !h.localAddress) &&
               h.isPrimary == i.isPrimary && figure(h.inRate) == figure(rate(i, true)) &&
               figure(h.outRate) == figure(rate(i, false));
    }
    if (!same) {
        std::vector<NetworkInterfaceInfo> list;
        list.reserve(sample.interfaces.size());
        for (const sampling::NetworkInterfaceSample& i : sample.interfaces) {
            const std::string* address = addressOf(i);
            list.push_back({i.id, i.displayName.value_or(i.id), shownKind(i),
                            address ? std::optional(*address) : std::nullopt, rate(i, true), rate(i, false),
                            i.isPrimary});
        }
        vm.setInterfaces(std::move(list));
    }
    vm.setIsConnected(sample.isConnected);
    // Totals are shown only when the sample calls them complete; otherwise none, not a partial
    // sum.
    vm.setInRate(sample.isTotalComplete ? std::optional(sample.total.inBytesPerSecond) : std::nullopt);
    vm.setOutRate(sample.isTotalComplete ? std::optional(sample.total.outBytesPerSecond) : std::nullopt);
    // Only Wi-Fi, Ethernet and cellular counters feed the session totals; tunnels, bridges and
    // other interfaces are left out.
    for (const sampling::NetworkInterfaceSample& i : sample.interfaces) {
        if (i.kind == sampling::NetworkInterfaceKind::wifi ||
            i.kind == sampling::NetworkInterfaceKind::ethernet ||
            i.kind == sampling::NetworkInterfaceKind::cellular)
            session_.fold({i.id, i.totalIn, i.totalOut});
    }
    const double in = static_cast<double>(session_.totalIn);
    const double out = static_cast<double>(session_.totalOut);
    // Session totals are written only when their storage figure changes.
    if (VNFormat::figureStorage(in) != VNFormat::figureStorage(vm.sessionIn())) vm.setSessionIn(in);
    if (VNFormat::figureStorage(out) != VNFormat::figureStorage(vm.sessionOut())) vm.setSessionOut(out);
}

void DashboardAdapter::applyDisks(const sampling::DisksSample& sample, const sampling::SampleBatch& batch) {
    DisksViewModel& vm = model_.disks;
    vm.setHasData(true);
    const std::vector<VolumeInfo>& held = vm.volumes();
    bool same = held.size() == sample.volumes.size();
    for (std::size_t n = 0; same && n < held.size(); ++n) {
        const sampling::VolumeSample& v = sample.volumes[n];
        const VolumeInfo& h = held[n];
        // Compared field by field against exactly what the list would be built from, including
        // used bytes from shownUsedBytes and isBoot from the sample's isRoot.
        same = h.id == v.id && h.name == v.name && h.totalBytes == static_cast<double>(v.totalBytes) &&
               h.availableBytes == static_cast<double>(v.availableIncludingPurgeable()) &&
               h.isInternal == v.isInternal && h.isBoot == v.isRoot && h.fileSystem == v.fileSystem &&
               h.purgeableBytes == v.purgeableBytes && h.usedBytes == shownUsedBytes(v) &&
               h.isRotational == v.isRotational;
    }
    if (!same) {
        std::vector<VolumeInfo> volumes;
        volumes.reserve(sample.volumes.size());
        for (const sampling::VolumeSample& v : sample.volumes)
            volumes.push_back({v.id, v.name, static_cast<double>(v.totalBytes),
                               static_cast<double>(v.availableIncludingPurgeable()), v.isInternal, v.isRoot,
                               v.fileSystem, v.purgeableBytes, shownUsedBytes(v), v.isRotational});
        vm.setVolumes(std::move(volumes));
    }
    // Totals follow the network rule: none unless the sample calls them complete.
    vm.setReadRate(sample.isTotalComplete ? std::optional(sample.total.readBytesPerSecond) : std::nullopt);
    vm.setWriteRate(sample.isTotalComplete ? std::optional(sample.total.writeBytesPerSecond) : std::nullopt);
    if (batch.processes) {
        setRows(
            vm.processes(), batch.processes->topByDisk,
            [](const auto& p) {
                // Disk rows carry the read rate as value and the write rate as second column.
                return RowFigures{p.id, p.name, p.diskReadRate, p.diskWriteRate, 1};
            },
            [&vm](ProcessList list) { vm.setProcesses(std::move(list)); });
    }
}

void DashboardAdapter::applyBattery(const sampling::BatterySample& sample) {
    BatteryViewModel& vm = model_.battery;
    // A battery sample always marks the battery present; absence is set in apply() from the
    // store's availability.
    vm.setIsPresent(true);
    vm.setLevel(sample.charge);
    // The state stays none only for a sample state outside the four handled ones.
    std::optional<BatteryState> state;
    switch (sample.state) {
        case sampling::BatteryState::charging:
            state = BatteryState::charging;
            break;
        case sampling::BatteryState::discharging:
            state = BatteryState::discharging;
            break;
        case sampling::BatteryState::pluggedNotCharging:
            state = BatteryState::pluggedNotCharging;
            break;
        case sampling::BatteryState::charged:
            state = BatteryState::charged;
            break;
    }
    vm.setState(state);
    std::optional<BatteryChargeHold> hold;
    // A charge hold is reported only while plugged in and not charging; every other state clears
    // it.
    if (sample.state == sampling::BatteryState::pluggedNotCharging && sample.chargeHold) {
        const auto& value = sample.chargeHold->value;
        if (const auto* limit = std::get_if<sampling::ChargeHold::ChargeLimit>(&value))
            hold = BatteryChargeHold::chargeLimit(limit->limit);
        else if (std::holds_alternative<sampling::ChargeHold::OnHold>(value))
            hold = BatteryChargeHold::onHold();
        else if (std::holds_alternative<sampling::ChargeHold::Other>(value))
            hold = BatteryChargeHold::other();
        else
            hold = BatteryChargeHold::unknown();
    }
    vm.setChargeHold(hold);
    // Discharging shows time to empty; every other state shows time to full.
    vm.setTimeRemaining(sample.state == sampling::BatteryState::discharging ? sample.timeToEmpty
                                                                            : sample.timeToFull);
    vm.setCycleCount(sample.cycleCount);
    std::optional<double> health;
    // Health needs both capacities and a design capacity of at least 1, and is capped at 1: 4800
    // over 5000 gives 0.96, and 5200 over 5000 gives 1.0.
    if (sample.nominalCapacity && sample.designCapacity && *sample.designCapacity >= 1)
        health = std::min(
            static_cast<double>(*sample.nominalCapacity) / static_cast<double>(*sample.designCapacity), 1.0);
    vm.setHealth(health);
    vm.setCondition(sample.condition ? std::optional(BatteryCondition::fromSystemText(*sample.condition))
                                     : std::nullopt);
    vm.setBatteryPower(sample.batteryPower);
    std::optional<double> adapterWatts;
    // Adapter watts are shown only while on external power and when the adapter reports them.
    if (sample.isOnExternalPower && sample.adapter && sample.adapter->watts)
        adapterWatts = static_cast<double>(*sample.adapter->watts);
    vm.setAdapterWatts(adapterWatts);
    vm.setSystemPower(sample.systemPower);
}

void DashboardAdapter::applyGPU(const sampling::GPUSample& sample) {
    GPUViewModel& vm = model_.gpu;
    vm.setHasData(true);
    vm.setName(sample.model);
    vm.setDeviceUtilization(sample.deviceUtilization);
    vm.setRendererUtilization(sample.rendererUtilization);
    vm.setTilerUtilization(sample.tilerUtilization);
    vm.setMemoryInUseBytes(sample.memoryInUse ? std::optional(static_cast<double>(*sample.memoryInUse))
                                              : std::nullopt);
}

void DashboardAdapter::applyNetworkProcesses(const MetricsStore& store, const sampling::SampleBatch& batch) {
    NetworkViewModel& vm = model_.network;
    const std::optional<sampling::NetworkProcessSample>& held = store.networkProcesses();
    // Rows are taken from the store's sample only when the batch carries one equal to it. With no
    // sample held, everything is cleared; a held sample with a missing or different batch sample
    // leaves the card as it was.
    if (batch.networkProcesses && held && *held == *batch.networkProcesses) {
        setRows(
            vm.processes(), held->top,
            [](const sampling::NetworkProcessUsage& p) {
                return RowFigures{p.id, p.name, p.inRate, p.outRate, p.processCount};
            },
            [&vm](ProcessList list) { vm.setProcesses(std::move(list)); });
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
    // Availability is refreshed on every batch, whichever branch ran.
    vm.setProcessesAvailable(!store.networkProcessesUnavailable());
}

void DashboardAdapter::publishHistories(const MetricsStore& store, double x) {
    // The live window spans 60 intervals: a 2 s interval gives 120 s. Battery takes at least 60 s
    // per interval, so 2 s gives 3600 s.
    const double live = x * 60;
    model_.cpu.setLiveWindow(live);
    model_.memory.setLiveWindow(live);
    model_.network.setLiveWindow(live);
    model_.disks.setLiveWindow(live);
    model_.gpu.setLiveWindow(live);
    model_.battery.setLiveWindow(std::max(x, 60.0) * 60);
    lastInterval_ = x;

    auto publish = [this](HistorySource source, const auto& history, auto&& set, auto&& remove) {
        for (HistoryRange range : allHistoryRanges) {
            const bool wanted = historyWanted.contains({source, range});
            // An unwanted range counts as 0. On removal the count differs from the last published
            // one and the series is erased once; after that `seen` stays 0 and nothing more
            // happens.
            const std::int64_t count = wanted ? appended(history, range) : 0;
            // Three ranges per source, so the slot is source × 3 + range.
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
    auto erase = [](auto& vm) {
        // Builds a remover that erases just that range from the view model's history.
        return [&vm](HistoryRange range) { vm.modifyHistory([range](auto& h) { h.erase(range); }); };
    };

    const auto& cpu = store.cpuHistory();
    publish(
        HistorySource::cpu, cpu,
        [&](HistoryRange r) {
            // CPU history carries two series for the range: user and system.
            CPUHistory h{tierSeries(cpu, r, [](const sampling::CPUUsage& v) { return v.user; }),
                         tierSeries(cpu, r, [](const sampling::CPUUsage& v) { return v.system; })};
            model_.cpu.modifyHistory([&](CPUViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.cpu));
    const auto& memory = store.memoryHistory();
    publish(
        HistorySource::memory, memory,
        [&](HistoryRange r) {
            MemoryHistory h{
                tierSeries(memory, r, [](const sampling::MemoryHistoryValue& v) { return v.usedFraction; }),
                tierSeries(memory, r,
                           [](const sampling::MemoryHistoryValue& v) { return v.pressureFraction; })};
            model_.memory.modifyHistory([&](MemoryViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.memory));
    const auto& network = store.networkHistory();
    publish(
        HistorySource::network, network,
        [&](HistoryRange r) {
            FlowHistory h{
                tierSeries(network, r, [](const sampling::TransferRates& v) { return v.inBytesPerSecond; }),
                tierSeries(network, r, [](const sampling::TransferRates& v) { return v.outBytesPerSecond; })};
            model_.network.modifyHistory([&](NetworkViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.network));
    const auto& disks = store.diskHistory();
    publish(
        HistorySource::disks, disks,
        [&](HistoryRange r) {
            FlowHistory h{
                tierSeries(disks, r, [](const sampling::DiskIORates& v) { return v.readBytesPerSecond; }),
                tierSeries(disks, r, [](const sampling::DiskIORates& v) { return v.writeBytesPerSecond; })};
            model_.disks.modifyHistory([&](DisksViewModel::History& m) { m[r] = std::move(h); });
        },
        erase(model_.disks));
    const auto& gpu = store.gpuHistory();
    publish(
        HistorySource::gpu, gpu,
        [&](HistoryRange r) {
            // GPU history carries one series for the range: device utilization.
            SharedSeries s = tierSeries(gpu, r, [](const sampling::GPUHistoryValue& v) { return v.device; });
            model_.gpu.modifyHistory([&](GPUViewModel::History& m) { m[r] = std::move(s); });
        },
        erase(model_.gpu));
    const auto& battery = store.batteryHistory();
    publish(
        HistorySource::battery, battery,
        [&](HistoryRange r) {
            SharedSeries s =
                tierSeries(battery, r, [](const sampling::BatteryHistoryValue& v) { return v.charge; });
            model_.battery.modifyHistory([&](BatteryViewModel::History& m) { m[r] = std::move(s); });
        },
        erase(model_.battery));
}

std::optional<std::string> DashboardAdapter::desktopFileID(std::int32_t pid, const std::string& name) {
    // Returns a copy, so callers keep no reference into a cache that may be emptied.
    return cachedDesktopFileID(pid, name);
}

const std::optional<std::string>& DashboardAdapter::cachedDesktopFileID(std::int32_t pid,
                                                                        std::string_view name) {
    // A hit returns the stored answer, including a stored none, without calling the lookup.
    if (auto found = bundleIdentifiers_.find(ProcessKeyView{pid, name}); found != bundleIdentifiers_.end())
        return found->second;
    std::optional<std::string> answer = lookup_(pid);
    // Once the size passes `bundleCacheLimit` the cache is emptied before the insert, so it never
    // holds more than the limit plus one. The returned reference stays valid until the next such
    // clear, which is why setRows reads or copies it at once.
    if (bundleIdentifiers_.size() > bundleCacheLimit) bundleIdentifiers_.clear();
    return bundleIdentifiers_.emplace(ProcessKey{pid, std::string(name)}, std::move(answer)).first->second;
}

}  // namespace varnel
