// A pass that changes one status item's picture, in the desktop's panel and in the strip, in one run:
// the picture drawn by the renderer at scale 2 and handed to the host in a batch; in the panel the
// host composes the item's pixmap and sends NewIcon over a private dbus-daemon (to the tests'
// watcher and host, UI/Qt/Tests/Support/status_notifier_host.py); in the strip it repaints the
// strip window (offscreen). A pass whose picture did not change is measured in the panel too: it
// must send nothing ("signals" counts the messages each pass sent).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Support/QtDrawing.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/QtStatusNotifierItems.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {
namespace status_notifier_items_benchmarks {

/// A private bus with the tests' watcher and host on it (status_notifier_host.py), for the whole
/// program.
struct Bus {
    std::string address;
    pid_t daemon = -1;
    FILE* watcher = nullptr;

    Bus() {
        FILE* started = ::popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (started == nullptr) return;
        char line[512];
        if (std::fgets(line, sizeof line, started) != nullptr) address = line;
        if (std::fgets(line, sizeof line, started) != nullptr) daemon = static_cast<pid_t>(std::atoi(line));
        ::pclose(started);
        while (!address.empty() && (address.back() == '\n' || address.back() == ' '))
            address.pop_back();
        if (address.empty()) return;
        const std::string command = "DBUS_SESSION_BUS_ADDRESS='" + address + "' /usr/bin/python3 " +
                                    VARNEL_STATUS_NOTIFIER_HOST + " > /dev/null";
        watcher = ::popen(command.c_str(), "w");
        if (watcher == nullptr) return;
        std::fputs("host\n", watcher);
        std::fflush(watcher);
    }
    ~Bus() {
        if (watcher != nullptr) ::pclose(watcher);  // its end of input ends it
        if (daemon > 0) ::kill(daemon, SIGTERM);
    }
};

MenuBarSnapshot cpuPicture(int figure) {
    std::vector<BarPart> parts{BarPart{BarPart::Symbol{"cpu", BarTone::primary()}},
                               BarPart{BarPart::Text{std::to_string(figure % 100) + "%", "100%"}}};
    return MenuBarSnapshot(ModuleKind::cpu, std::move(parts), 2);
}

void show(QtStripHost& host, StatusItemID item, const Bitmap& picture) {
    host.beginBatch();
    host.setLayerCount(item, 1);
    host.setLayerGeometry(item, 0, Rect{0, 0, picture.pointSize().width, StatusBarHost::barHeight}, 2);
    host.setLayerContents(item, 0, &picture);
    host.commit();
}

void run(benchmark::State& state, bool inTray, bool changing) {
    // An application that holds widgets (the strip's window), made before the drawing's own.
    static OffscreenApplication application(OffscreenApplication::Kind::widgets);
    bench::QtDrawing qt;
    static Bus bus;
    if (bus.address.empty()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    MenuBarRenderer renderer(qt.measurer, qt.symbols, *qt.canvases);
    QtStripHost host({}, inTray ? std::optional(QtStripHost::Tray{bus.address}) : std::nullopt);
    // The watcher may still be starting: its host's registration reaches the items as a signal.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.isInTray() != inTray && std::chrono::steady_clock::now() < deadline) {
        OffscreenApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (host.isInTray() != inTray) {
        state.SkipWithError("no status notifier host on the bus");
        return;
    }
    // Four items, the CPU item rightmost.
    std::vector<StatusItemID> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(host.createItem());
        show(host, items.back(), *renderer.bitmap(cpuPicture(10 * i), false, false));
    }
    const StatusItemID cpu = items.front();
    OffscreenApplication::processEvents();  // the strip window is shown (exposed) before it repaints
    int figure = 0;
    for (int i = 0; i < 16; ++i)  // warm the caches
        show(host, cpu, *renderer.bitmap(cpuPicture(++figure), false, false));
    const int before = inTray ? host.tray()->signalsSent() : 0;
    for (auto _ : state) {
        if (changing) ++figure;
        const std::optional<Bitmap> picture = renderer.bitmap(cpuPicture(figure), false, false);
        show(host, cpu, *picture);
        if (!inTray) host.window().repaint();
    }
    if (inTray)
        state.counters["signals"] =
            benchmark::Counter(static_cast<double>(host.tray()->signalsSent() - before) /
                               static_cast<double>(state.iterations()));
}

void BM_OneItemChangedInThePanel(benchmark::State& state) { run(state, true, true); }
void BM_OneItemChangedInTheStrip(benchmark::State& state) { run(state, false, true); }
void BM_NothingChangedInThePanel(benchmark::State& state) { run(state, true, false); }

BENCHMARK(BM_OneItemChangedInThePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneItemChangedInTheStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NothingChangedInThePanel)->Unit(benchmark::kMicrosecond);

}  // namespace status_notifier_items_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
