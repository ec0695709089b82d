// What an open dropdown repaints, counted in paint events per widget and per sampling pass: the
// application controller offscreen, each module's dropdown opened from its item, then fed a frozen
// source (the same figures every pass). A pass whose figures are the last pass's repaints nothing; a
// pass that changes figures repaints each widget at most once.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "App/AppController.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/TestSupport/QtTestApplication.h"
#include "App/Windows/PopoverController.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/PopoverWindow.h"

namespace varnel {
namespace dropdown_repaints_tests {

using namespace std::chrono_literals;

/// A machine of 8 cores, two interfaces, two volumes and 8 processes, its figures scaled by `load`;
/// batches of one load differ only in their time.
sampling::SampleBatch frozenBatch(int second, double load) {
    sampling::SampleBatch batch;
    batch.timestamp = Date(std::chrono::seconds(1'700'000'000 + second));
    batch.expectedInterval = 2;
    sampling::CPUSample cpu;
    cpu.timestamp = batch.timestamp;
    cpu.total = {load * 0.6, load * 0.3};
    for (int i = 0; i < 8; ++i)
        cpu.cores.push_back({i, 0, {load * 0.5, load * 0.2}});
    cpu.loadAverage = sampling::LoadAverage{load, load, load};
    batch.cpu = cpu;
    sampling::MemorySample memory;
    memory.physical = 32ull << 30;
    memory.app = static_cast<std::uint64_t>(load * (8ull << 30));
    memory.wired = 3ull << 30;
    memory.free = 10ull << 30;
    memory.swapUsed = 1ull << 30;
    memory.swapTotal = 4ull << 30;
    memory.pressureFraction = load / 2;
    batch.memory = memory;
    sampling::NetworkSample network;
    for (const std::string id : {"enp0s31f6", "wlp2s0"}) {
        sampling::NetworkInterfaceSample i;
        i.id = id;
        i.displayName = id;
        i.kind = sampling::NetworkInterfaceKind::ethernet;
        i.rates = sampling::TransferRates{load * 1e6, load * 1e5};
        i.totalIn = static_cast<std::uint64_t>(load * 1e9);
        network.interfaces.push_back(i);
    }
    network.total = {load * 2e6, load * 2e5};
    batch.network = network;
    sampling::DisksSample disks;
    for (const std::string id : {"/", "/home"}) {
        sampling::VolumeSample v;
        v.id = id;
        v.name = id;
        v.fileSystem = "ext4";
        v.totalBytes = 500'000'000'000ull;
        v.availableBytes = static_cast<std::uint64_t>(load * 100'000'000'000);
        disks.volumes.push_back(v);
    }
    batch.disks = disks;
    sampling::ProcessSample processes;
    for (int i = 0; i < 8; ++i) {
        sampling::ProcessUsage p;
        p.id = 1000 + i;
        p.name = "process-" + std::to_string(i);
        p.cpu = load / (i + 1);
        p.memory = static_cast<std::uint64_t>(load * 1e9);
        processes.topByCPU.push_back(p);
    }
    processes.topByMemory = processes.topByCPU;
    processes.topByDisk = processes.topByCPU;
    batch.processes = processes;
    return batch;
}

/// Counts the paint events every widget of the application receives.
class PaintCounter final : public QObject {
public:
    PaintCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::map<const QWidget*, int> take() { return std::exchange(counts_, {}); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++counts_[static_cast<QWidget*>(watched)];
        return false;
    }

private:
    std::map<const QWidget*, int> counts_;
};

/// The widget's class and the card it lies in, for a failure's message.
std::string described(const QWidget* widget) {
    std::string card = "no card";
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto id = popoverCardID(w)) {
            card = *id;
            break;
        }
    }
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*widget).name(), nullptr, nullptr, &status);
    std::string kind = status == 0 && name != nullptr ? name : typeid(*widget).name();
    std::free(name);
    return kind + " in " + card;
}

std::string listed(const std::map<const QWidget*, int>& counts, int above) {
    std::ostringstream out;
    for (const auto& [widget, count] : counts)
        if (count > above) out << "\n  " << described(widget) << ": " << count;
    return out.str();
}

struct Dropdown : testing::ApplicationFirst {
    ManualExecutor main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    std::unique_ptr<AppController> app;
    int second = 0;

    Dropdown() {
        LaunchOptions options;
        options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network,
                                                  ModuleKind::disks};
        app = std::make_unique<AppController>(options, main,
                                              makeLinuxDesktop({workspace, distributed, process}), &defaults);
        app->startsSampling = false;
        app->applyConditions({.isSessionActive = true});
        app->start();
    }
    ~Dropdown() { app->shutdown(); }

    /// Runs the event loop until nothing has been painted for 300 ms (5 s at most): repaints come on
    /// the window's update requests, which wait on a timer of the platform, and on a loaded machine
    /// that timer can fire well after the pass that asked for them.
    static void settle() {
        PaintCounter paints;
        const QDeadlineTimer limit(5000);
        QDeadlineTimer quiet(300);
        while (!quiet.hasExpired() && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!paints.take().empty()) quiet.setRemainingTime(300);
        }
    }

    void pass(double load) {
        main.advance(2s);
        second += 2;
        app->handle(frozenBatch(second, load));
        settle();
    }

    bool open(ModuleKind kind) {
        // Offscreen, the application turns inactive once its first windows have shown, which closes
        // a dropdown: open it again then, after the 0.3 s in which a click does not reopen it.
        for (int attempt = 0; attempt < 3 && app->popovers().openKind() != kind; ++attempt) {
            if (attempt > 0) main.advance(400ms);
            for (const MenuBarController::Entry& entry : app->menuBar().entries())
                if (entry.modules == std::vector<ModuleKind>{kind})
                    app->togglePopover(kind, entry.item, std::nullopt);
            settle();
        }
        return app->popovers().openKind() == kind && app->popovers().isVisible();
    }
};

TEST(DropdownRepaints, AFrozenSourceRepaintsNothingAndAChangeRepaintsEachWidgetOnce) {
    for (ModuleKind kind : {ModuleKind::cpu, ModuleKind::memory, ModuleKind::network, ModuleKind::disks}) {
        SCOPED_TRACE(std::string(toString(kind)));
        Dropdown d;
        d.pass(0.4);
        ASSERT_TRUE(d.open(kind));
        // The first passes after opening: the dropdown takes its size and its figures.
        d.pass(0.4);
        d.pass(0.4);
        PaintCounter counter;
        // Ten seconds of the frozen source at the 2-s interval.
        for (int n = 0; n < 5; ++n) {
            d.pass(0.4);
            const auto counts = counter.take();
            EXPECT_TRUE(counts.empty())
                << "pass " << n << " of unchanged figures repainted" << listed(counts, 0);
        }
        // New figures: each widget whose figure changed repaints once.
        d.pass(0.7);
        const auto changed = counter.take();
        EXPECT_FALSE(changed.empty()) << "new figures repainted nothing";
        EXPECT_EQ(listed(changed, 1), "") << "widgets repainted more than once in one pass";
        // The dropdown's background covers its window: new figures in the cards leave the window alone.
        for (const auto& [widget, count] : changed)
            EXPECT_EQ(dynamic_cast<const PopoverWindow*>(widget), nullptr)
                << "the dropdown's window repainted";
        d.pass(0.7);
        const auto after = counter.take();
        EXPECT_TRUE(after.empty()) << "the pass after the change repainted" << listed(after, 0);
        ASSERT_EQ(d.app->popovers().openKind(), kind) << "the dropdown closed during the passes";
    }
}

}  // namespace dropdown_repaints_tests
}  // namespace varnel
