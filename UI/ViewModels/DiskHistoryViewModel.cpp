/*
 * Static helpers turn retention days and module kinds into retention values, titles, chart ids and
 * saved series ids; the other methods read and edit the observed settings and chart requests.
 * `select` and `closeCharts` edit `requests`, and `wanted` turns every request into series keys.
 * `series` looks one key up in `loaded`, and `range` hides every request unless the long ranges
 * are shown.
 */
#include "UI/ViewModels/DiskHistoryViewModel.h"

#include <array>
#include "Foundation/TextCatalog.h"

namespace varnel {

std::optional<DiskHistoryViewModel::Retention> DiskHistoryViewModel::retentionFromRawValue(
    std::int64_t days) noexcept {
    // Only the two raw values 7 and 30 map to a retention; any other number, such as 14 or 0,
    // gives none.
    switch (days) {
        case 7:
            return Retention::sevenDays;
        case 30:
            return Retention::thirtyDays;
        default:
            return std::nullopt;
    }
}

std::string DiskHistoryViewModel::title(Retention retention) {
    // Any retention other than `sevenDays` is titled "30 days".
    if (retention == Retention::sevenDays) return tr("7 days", "7 days", "Disk history retention choice");
    return tr("30 days", "30 days", "Disk history retention choice");
}

std::string DiskHistoryViewModel::chart(ModuleKind kind) { return std::string(toString(kind)); }

std::span<const std::string_view> DiskHistoryViewModel::seriesIDs(ModuleKind kind) noexcept {
    // The ids of the day files' series (the sampling side's built-in history series).
    static constexpr std::array<std::string_view, 2> cpu{"cpu.user", "cpu.system"};
    // The arrays are static, so the returned span still points at live storage after the call
    // returns.
    static constexpr std::array<std::string_view, 2> memory{"memory.used", "memory.pressure"};
    static constexpr std::array<std::string_view, 2> network{"network.in", "network.out"};
    static constexpr std::array<std::string_view, 2> disks{"disks.read", "disks.write"};
    static constexpr std::array<std::string_view, 1> battery{"battery.charge"};
    switch (kind) {
        case ModuleKind::cpu:
            return cpu;
        case ModuleKind::memory:
            return memory;
        case ModuleKind::network:
            return network;
        case ModuleKind::disks:
            return disks;
        case ModuleKind::battery:
            return battery;
        case ModuleKind::sensors:
        case ModuleKind::weather:
            break;
    }
    // Sensors, weather and any value outside the listed cases get an empty span.
    return {};
}

bool DiskHistoryViewModel::setIsEnabled(bool value) {
    // The batch groups the announcements of `isEnabled`, `requests` and `saved` so observers see
    // them together.
    MutationBatch batch;
    const bool changed = isEnabled_.set(value);
    if (!value) {
        requests_.set(Requests{});  // silent when already empty
        // `saved` never compares equal, so setting it when it is already empty would still
        // announce; the check keeps that write silent.
        if (!saved_.peek().empty()) saved_.set(Saved{});
    }
    return changed;
}

// An empty std::function throws when called; views call the actions unconditionally, so an empty
// one is replaced by one that does nothing.

void DiskHistoryViewModel::setActions(Actions actions) {
    // Each empty slot is filled separately, so a caller can install some actions and leave the
    // rest as no-ops.
    if (!actions.setEnabled) actions.setEnabled = [](bool) {};
    if (!actions.setRetention) actions.setRetention = [](Retention) {};
    if (!actions.refreshSize) actions.refreshSize = [] {};
    if (!actions.deleteAll) actions.deleteAll = [] {};
    actions_.set(std::move(actions));
}

void DiskHistoryViewModel::select(std::optional<LongHistoryRange> range, std::string_view chart,
                                  std::vector<std::string> seriesIDs) {
    const Requests& current = requests_.peek();
    const auto entry = current.find(chart);
    if (entry != current.end()) {
        // An existing request with an equal range and equal series ids is left alone. An existing
        // request with no range asked falls through to be erased.
        if (range && entry->second.range == *range && entry->second.seriesIDs == seriesIDs) return;
    } else if (!range) {
        return;
    }
    requests_.modify([&](Requests& requests) {
        if (range) {
            requests.insert_or_assign(std::string(chart), Request{*range, std::move(seriesIDs)});
        } else {
            // This branch runs only when the chart's entry was found above, so `find` cannot
            // return the end iterator here.
            requests.erase(requests.find(chart));
        }
    });
}

void DiskHistoryViewModel::closeCharts() {
    // The emptiness check means an already empty map is not written again.
    if (!requests_.peek().empty()) requests_.set(Requests{});
}

bool DiskHistoryViewModel::showsLongRanges() const {
    return isAvailable() && isStorageUsable() && isEnabled();
}

std::optional<LongHistoryRange> DiskHistoryViewModel::range(std::string_view chart) const {
    // A stored request is hidden while the long ranges are not shown, so charts fall back even
    // though `requests` still holds their entry.
    if (!showsLongRanges()) return std::nullopt;
    const Requests& current = requests();
    const auto entry = current.find(chart);
    if (entry == current.end()) return std::nullopt;
    return entry->second.range;
}

DiskHistoryViewModel::SeriesKeySet DiskHistoryViewModel::wanted() const {
    SeriesKeySet keys;
    // Keys pair an id with its range, so duplicates merge only at equal ranges. For example, two
    // 7-day charts both asking for "cpu.user" give one key, but 7-day and 30-day requests give
    // two.
    for (const auto& [chart, request] : requests()) {
        for (const std::string& id : request.seriesIDs)
            keys.insert(SeriesKey{id, request.range});
    }
    return keys;
}

std::optional<DiskHistoryViewModel::LongSeries> DiskHistoryViewModel::series(std::string_view id,
                                                                             LongHistoryRange range) const {
    const Loaded& current = loaded();
    // The key owns a std::string, so the id is copied to build the lookup key.
    const auto entry = current.find(SeriesKey{std::string(id), range});
    if (entry == current.end()) return std::nullopt;
    return entry->second;
}

}  // namespace varnel
