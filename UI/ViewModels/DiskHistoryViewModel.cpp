#include "UI/ViewModels/DiskHistoryViewModel.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

namespace {

constexpr std::array<std::string_view, 2> cpuSeries{"cpu.user", "cpu.system"};
constexpr std::array<std::string_view, 2> memorySeries{"memory.used", "memory.pressure"};
constexpr std::array<std::string_view, 2> networkSeries{"network.in", "network.out"};
constexpr std::array<std::string_view, 2> diskSeries{"disks.read", "disks.write"};
constexpr std::array<std::string_view, 1> batterySeries{"battery.charge"};

}  // namespace

std::span<const std::string_view> DiskHistoryViewModel::seriesIDs(ModuleKind kind) noexcept {
    switch (kind) {
        case ModuleKind::cpu:
            return cpuSeries;
        case ModuleKind::memory:
            return memorySeries;
        case ModuleKind::network:
            return networkSeries;
        case ModuleKind::disks:
            return diskSeries;
        case ModuleKind::battery:
            return batterySeries;
        case ModuleKind::sensors:
        case ModuleKind::weather:
            break;
    }
    return {};
}

DiskHistoryViewModel::DiskHistoryViewModel()
    : setEnabled_([](bool) {}), setRetention_([](Retention) {}), refreshSize_([] {}), deleteAll_([] {}) {}

void DiskHistoryViewModel::setIsEnabled(bool value) {
    MutationBatch batch;
    isEnabled_.set(value);
    if (value) return;
    requests_.set({});
    if (!saved_.peek().empty()) saved_.set({});
}

bool DiskHistoryViewModel::showsLongRanges() const {
    return isAvailable_.get() && isStorageUsable_.get() && isEnabled_.get();
}

std::optional<LongHistoryRange> DiskHistoryViewModel::range(std::string_view chart) const {
    if (!showsLongRanges()) return std::nullopt;
    const std::map<std::string, Request>& requests = requests_.get();
    if (requests.empty()) return std::nullopt;
    const auto found = requests.find(std::string(chart));
    if (found == requests.end()) return std::nullopt;
    return found->second.range;
}

std::set<DiskHistoryViewModel::SeriesKey> DiskHistoryViewModel::wanted() const {
    std::set<SeriesKey> keys;
    for (const auto& [chart, request] : requests_.get())
        for (const std::string& id : request.seriesIDs)
            keys.insert(SeriesKey{id, request.range});
    return keys;
}

std::optional<DiskHistoryViewModel::LongSeries> DiskHistoryViewModel::series(std::string_view id,
                                                                             LongHistoryRange range) const {
    const std::map<SeriesKey, LongSeries>& loaded = loaded_.get();
    const auto found = loaded.find(SeriesKey{std::string(id), range});
    if (found == loaded.end()) return std::nullopt;
    return found->second;
}

void DiskHistoryViewModel::select(std::optional<LongHistoryRange> range, const std::string& chart,
                                  std::vector<std::string> seriesIDs) {
    std::optional<Request> request;
    if (range) request = Request{*range, std::move(seriesIDs)};
    const std::map<std::string, Request>& requests = requests_.peek();
    const auto found = requests.find(chart);
    if (found != requests.end() ? (request && *request == found->second) : !request) return;
    requests_.modify([&](std::map<std::string, Request>& entries) {
        if (request)
            entries.insert_or_assign(chart, std::move(*request));
        else
            entries.erase(chart);
    });
}

void DiskHistoryViewModel::closeCharts() {
    if (!requests_.peek().empty()) requests_.set({});
}

std::optional<DiskHistoryViewModel::Retention> retentionFromRawValue(std::int64_t days) noexcept {
    switch (days) {
        case 7:
            return DiskHistoryViewModel::Retention::sevenDays;
        case 30:
            return DiskHistoryViewModel::Retention::thirtyDays;
        default:
            return std::nullopt;
    }
}

std::string title(DiskHistoryViewModel::Retention retention) {
    return retention == DiskHistoryViewModel::Retention::sevenDays ? tr("7 days", "7 days")
                                                                   : tr("30 days", "30 days");
}

}  // namespace varnel
