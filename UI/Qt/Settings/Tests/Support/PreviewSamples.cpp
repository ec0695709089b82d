/*
 * Fills a dashboard model with fixed readings of a busy machine for CPU, memory, network, disks
 * and battery, so preview and picture tests draw the same values on each run. The anonymous helper
 * makes a minute-long history series, and each module except battery gets two of them in its live
 * history range, at the same bases as the current values set beside them. Nothing here sets the
 * GPU, sensors or fan control, which tests set themselves.
 */
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"

#include <cmath>
#include <vector>
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel::samples {

namespace {

// Sixty points one second apart make the minute the series covers.
constexpr std::size_t points = 60;

// A minute of values around `base`, wavering by `swing`, ending at `base`.
SharedSeries series(double base, double swing, double phase) {
    std::vector<double> values;
    for (std::size_t i = 0; i < points; ++i) {
        const double t = static_cast<double>(i);
        // The waver is scaled by (1 - t/60), so it shrinks toward the end; values below zero are
        // clamped. For series(0.23, 0.15, 0): at i = 0 the value is 0.23, and at i = 6 it is 0.23
        // + 0.15 * sin(1.5) * 0.9, about 0.365.
        values.push_back(std::max(0.0, base + swing * std::sin(t / 4 + phase) * (1 - t / points)));
    }
    // A fixed end date keeps each series the same on every run rather than tied to the clock.
    const Date end = Date(std::chrono::seconds(1'800'000'000));
    return std::make_shared<SampleHistory>(points, values, std::chrono::seconds(1), end);
}

}  // namespace

void fillRunningMachine(DashboardModel& model) {
    model.cpu.setHasData(true);
    model.cpu.setUser(0.23);
    model.cpu.setSystem(0.09);
    model.cpu.setLevels({{0, "Efficiency"}, {1, "Performance"}});
    std::vector<CoreLoad> cores;
    // Eight cores: ids 0 to 3 on level 0 (Efficiency), 4 to 7 on level 1 (Performance), with loads
    // rising from 0.10 by 0.09 each, to 0.73 for core 7.
    for (std::int64_t id = 0; id < 8; ++id)
        cores.push_back({id, id < 4 ? 0 : 1, 0.1 + 0.09 * static_cast<double>(id)});
    model.cpu.setCores(cores);
    model.cpu.modifyHistory([](CPUViewModel::History& history) {
        // Two series, at the bases of the user (0.23) and system (0.09) loads set above.
        history[HistoryRange::live] = {series(0.23, 0.15, 0), series(0.09, 0.05, 1)};
    });

    model.memory.setHasData(true);
    model.memory.setTotalBytes(16e9);
    model.memory.setAppBytes(7.1e9);
    model.memory.setWiredBytes(2.2e9);
    model.memory.setCompressedBytes(0.6e9);
    model.memory.setPressure(0.41);
    model.memory.modifyHistory([](MemoryViewModel::History& history) {
        history[HistoryRange::live] = {series(0.62, 0.05, 0.5), series(0.41, 0.08, 2)};
    });

    model.network.setHasData(true);
    model.network.setInRate(1.84e6);
    model.network.setOutRate(2.1e5);
    model.network.setIsConnected(true);
    model.network.modifyHistory([](NetworkViewModel::History& history) {
        history[HistoryRange::live] = {series(1.84e6, 1.2e6, 0), series(2.1e5, 1.5e5, 1.5)};
    });

    model.disks.setHasData(true);
    // Two internal volumes, only the first marked as boot; used space follows from total minus
    // available, e.g. 311e9 of 512e9 on Root.
    model.disks.setVolumes({{.id = "root-volume",
                             .name = "Root",
                             .totalBytes = 512e9,
                             .availableBytes = 201e9,
                             .isInternal = true,
                             .isBoot = true,
                             .fileSystem = "ext4"},
                            {.id = "data-volume",
                             .name = "Data",
                             .totalBytes = 2e12,
                             .availableBytes = 1.2e12,
                             .isInternal = true,
                             .fileSystem = "ext4"}});
    model.disks.setReadRate(3.2e6);
    model.disks.setWriteRate(8.4e5);
    model.disks.modifyHistory([](DisksViewModel::History& history) {
        history[HistoryRange::live] = {series(3.2e6, 2e6, 0.3), series(8.4e5, 6e5, 2.5)};
    });

    model.battery.setIsPresent(true);
    model.battery.setLevel(0.76);
    model.battery.setState(BatteryState::discharging);
    // Three and a half hours in seconds: 12600.
    model.battery.setTimeRemaining(3.5 * 3600);
}

}  // namespace varnel::samples
