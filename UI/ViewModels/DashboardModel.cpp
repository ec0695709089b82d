/*
 * Implements the root model's cross-module operations. A range choice goes to every charted
 * module. Module lists are filtered for availability, menu-bar visibility and off-bar offering. A
 * preview copy is built on demand. The filters read preferences.modules and battery.isPresent
 * through observed getters, so views built on them refresh when either changes. barPreviewCopy
 * writes all copied figures inside one MutationBatch and carries over only the live entry of each
 * history.
 */
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

/// Copies the `live` entry of `from` into `to`: present or absent as it is in `from`.
template <class History>
void copyLiveEntry(const History& from, History& to) {
    // Erasing on absence keeps the target from holding a stale live entry. Other ranges already in
    // the target are left as they are.
    const auto found = from.find(HistoryRange::live);
    if (found != from.end())
        to.insert_or_assign(HistoryRange::live, found->second);
    else
        to.erase(HistoryRange::live);
}

}  // namespace

void DashboardModel::showBarOnScreen(std::optional<BarOnScreen> value) {
    // The early return skips the store entirely when the new order equals the held one.
    if (barOnScreen_.peek() == value) return;
    barOnScreen_.set(std::move(value));
}

void DashboardModel::selectRange(HistoryRange range) {
    // Each setter announces only when its own value changes. GPU takes no range here, and sensors
    // receives it as its history panel range.
    cpu.setSelectedRange(range);
    memory.setSelectedRange(range);
    network.setSelectedRange(range);
    disks.setSelectedRange(range);
    battery.setSelectedRange(range);
    sensors.setHistoryPanelRange(range);
}

std::optional<HistoryRange> DashboardModel::selectedRange(ModuleKind kind) const {
    // GPU, sensors, weather and every other kind fall to the default and give none.
    switch (kind) {
        case ModuleKind::cpu:
            return cpu.selectedRange();
        case ModuleKind::memory:
            return memory.selectedRange();
        case ModuleKind::network:
            return network.selectedRange();
        case ModuleKind::disks:
            return disks.selectedRange();
        case ModuleKind::battery:
            return battery.selectedRange();
        default:
            return std::nullopt;
    }
}

std::vector<ModuleSettings> DashboardModel::availableModules() const {
    // Unknown presence counts as absent here, so battery stays hidden until a sample confirms the
    // battery.
    const bool batteryPresent = battery.isPresent().value_or(false);
    std::vector<ModuleSettings> available;
    for (const ModuleSettings& settings : preferences.modules())
        if (settings.kind != ModuleKind::battery || batteryPresent) available.push_back(settings);
    return available;
}

std::vector<ModuleSettings> DashboardModel::visibleModules() const {
    std::vector<ModuleSettings> visible;
    // availableModules returns a temporary that the range-for keeps alive for the whole loop.
    // Binding by non-const reference lets each entry be moved out instead of copied.
    for (ModuleSettings& settings : availableModules())
        if (settings.isEnabled) visible.push_back(std::move(settings));
    return visible;
}

std::vector<ModuleKind> DashboardModel::offBarModules() const {
    // Only a known false counts as absent. An unknown presence still offers battery, unlike
    // availableModules.
    const bool batteryAbsent = battery.isPresent() == std::optional<bool>(false);
    std::vector<ModuleKind> off;
    for (const ModuleSettings& settings : preferences.modules())
        if (!settings.isEnabled && !(settings.kind == ModuleKind::battery && batteryAbsent))
            off.push_back(settings.kind);
    return off;
}

std::unique_ptr<DashboardModel> DashboardModel::barPreviewCopy() const {
    auto copy = std::make_unique<DashboardModel>();
    // The copy's writes form one batch: its observers (none yet) would see it complete.
    MutationBatch batch;

    copy->preferences.setNetworkUnit(preferences.networkUnit());

    copy->cpu.setHasData(cpu.hasData());
    copy->cpu.setUser(cpu.user());
    copy->cpu.setSystem(cpu.system());
    copy->cpu.setLevels(cpu.levels());
    copy->cpu.setCores(cpu.cores());
    // The lambda reads this model's history while editing the copy's, so the copy holds at most
    // the live range and every other range stays empty.
    copy->cpu.modifyHistory([&](CPUViewModel::History& history) { copyLiveEntry(cpu.history(), history); });

    copy->gpu.setHasData(gpu.hasData());
    copy->gpu.setDeviceUtilization(gpu.deviceUtilization());
    copy->gpu.modifyHistory([&](GPUViewModel::History& history) { copyLiveEntry(gpu.history(), history); });

    copy->memory.setHasData(memory.hasData());
    copy->memory.setTotalBytes(memory.totalBytes());
    copy->memory.setAppBytes(memory.appBytes());
    copy->memory.setWiredBytes(memory.wiredBytes());
    copy->memory.setCompressedBytes(memory.compressedBytes());
    copy->memory.setPressure(memory.pressure());
    copy->memory.setPressureLevel(memory.pressureLevel());
    copy->memory.modifyHistory(
        [&](MemoryViewModel::History& history) { copyLiveEntry(memory.history(), history); });

    copy->network.setHasData(network.hasData());
    copy->network.setInRate(network.inRate());
    copy->network.setOutRate(network.outRate());
    copy->network.modifyHistory(
        [&](NetworkViewModel::History& history) { copyLiveEntry(network.history(), history); });

    copy->disks.setHasData(disks.hasData());
    copy->disks.setVolumes(disks.volumes());
    copy->disks.setReadRate(disks.readRate());
    copy->disks.setWriteRate(disks.writeRate());
    copy->disks.modifyHistory(
        [&](DisksViewModel::History& history) { copyLiveEntry(disks.history(), history); });

    // Battery gets no history, so the preview's battery chart has no series.
    copy->battery.setIsPresent(battery.isPresent());
    copy->battery.setLevel(battery.level());
    copy->battery.setState(battery.state());
    copy->battery.setTimeRemaining(battery.timeRemaining());

    // These go through the root model's own observed setters, not a module model.
    copy->setSensorsBarValues(sensorsBarValues());
    copy->setSensorsFanFraction(sensorsFanFraction());

    copy->weather.setSource(weather.source());

    // The weather and sensors preferences are copied last, after their figures, inside the same
    // batch.
    copy->preferences.setWeather(preferences.weather());
    copy->preferences.setSensors(preferences.sensors());
    return copy;
}

}  // namespace varnel
