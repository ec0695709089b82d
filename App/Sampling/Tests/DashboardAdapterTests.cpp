/*
 * Tests DashboardAdapter the way it is fed: each batch is first ingested into a real MetricsStore
 * and then applied to a DashboardModel, with a bundle lookup stub that knows only pid 42. The
 * cases check what the adapter derives from raw samples, such as session totals, interface kinds,
 * capped volume space, live windows and battery health. They also check when it leaves model
 * values or lists untouched because nothing visible changed.
 */
#include <gtest/gtest.h>

#include "App/Sampling/DashboardAdapter.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"

namespace varnel {
namespace dashboard_adapter_tests {

using namespace std::chrono_literals;

// Decimal gigabytes, the unit the volume cases are written in.
constexpr double GB = 1e9;

// A fixed base plus a second count gives each batch a distinct, increasing timestamp.
Date at(int second) { return Date(std::chrono::seconds(1'700'000'000 + second)); }

// A batch with the fields `fill` sets.
template <typename Fill>
sampling::SampleBatch batch(Fill fill) {
    sampling::SampleBatch b;
    fill(b);
    return b;
}

struct Fixture {
    DashboardModel model;
    MetricsStore store;
    int lookups = 0;
    // Counts calls, so a test can tell a cached answer from a fresh lookup.
    DashboardAdapter adapter{model, [this](std::int32_t pid) -> std::optional<std::string> {
                                 ++lookups;
                                 if (pid == 42) return "org.example.Editor";
                                 return std::nullopt;
                             }};
    int second = 0;

    void apply(sampling::SampleBatch batch) {
        // Fills in the next second and, unless a case set one, a 2 s expected interval. The batch
        // is ingested before it is applied, so the adapter reads a store that already holds it.
        batch.timestamp = at(++second);
        if (batch.expectedInterval == 0) batch.expectedInterval = 2;
        store.ingest(batch);
        adapter.apply(store, batch);
    }
};

sampling::MemorySample memory(std::uint64_t free) {
    sampling::MemorySample sample;
    // Fixed amounts in binary gigabytes with only free memory varying, so a case can change one
    // figure at a time.
    sample.physical = 16ull << 30;
    sample.app = 4ull << 30;
    sample.wired = 2ull << 30;
    sample.compressed = 1ull << 30;
    sample.cachedFiles = 3ull << 30;
    sample.free = free;
    return sample;
}

TEST(DashboardAdapter, MemoryAmountsAreWrittenOnlyWhenAShownFigureChanges) {
    Fixture f;
    f.apply(batch([&](sampling::SampleBatch& b) { b.memory = memory(6ull << 30); }));
    ASSERT_EQ(f.model.memory.freeBytes(), static_cast<double>(6ull << 30));
    ASSERT_TRUE(f.model.memory.hasData());

    // One byte more free memory shows the same figures: nothing is written.
    f.apply(batch([&](sampling::SampleBatch& b) { b.memory = memory((6ull << 30) + 1); }));
    EXPECT_EQ(f.model.memory.freeBytes(), static_cast<double>(6ull << 30));

    // A change that shows: the amounts that differ are written.
    sampling::MemorySample changed = memory(5ull << 30);
    changed.app = 5ull << 30;
    f.apply(batch([&](sampling::SampleBatch& b) { b.memory = changed; }));
    EXPECT_EQ(f.model.memory.freeBytes(), static_cast<double>(5ull << 30));
    EXPECT_EQ(f.model.memory.appBytes(), static_cast<double>(5ull << 30));

    // A batch without memory leaves every property as it was.
    f.apply({});
    EXPECT_EQ(f.model.memory.appBytes(), static_cast<double>(5ull << 30));
}

sampling::NetworkInterfaceSample interface(std::string id, sampling::NetworkInterfaceKind kind,
                                           std::uint64_t in, std::optional<std::string> name = std::nullopt) {
    sampling::NetworkInterfaceSample sample;
    sample.id = std::move(id);
    sample.kind = kind;
    sample.displayName = std::move(name);
    sample.totalIn = in;
    // Sent bytes are a tenth of received bytes, so only the received count needs tracing.
    sample.totalOut = in / 10;
    sample.ipv4Addresses = {"192.0.2.7"};
    return sample;
}

TEST(DashboardAdapter, SessionTotalsAddGrowthAndRestartedCountersButNoTunnels) {
    Fixture f;
    // 1000 is the first reading and only sets the baseline, so the total stays 0. 1500 adds 500.
    // 200 after a restart adds 200, making 700. The tunnel grows by 1,000,000 each batch and never
    // counts.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> steps{
        // received bytes of eth0 → session total after the batch
        {1000, 0},
        {1500, 500},
        {200, 700},  // the counter restarted: its new value is the growth
    };
    std::uint64_t vpn = 0;
    for (const auto& [received, total] : steps) {
        sampling::NetworkSample sample;
        sample.interfaces = {interface("eth0", sampling::NetworkInterfaceKind::ethernet, received),
                             interface("tun0", sampling::NetworkInterfaceKind::tunnel, vpn += 1'000'000)};
        f.apply(batch([&](sampling::SampleBatch& b) { b.network = sample; }));
        EXPECT_EQ(f.adapter.session().totalIn, total) << received;
    }
}

TEST(DashboardAdapter, InterfaceKindsAndIncompleteTotals) {
    struct Case {
        sampling::NetworkInterfaceKind kind;
        std::optional<std::string> name;
        InterfaceKind shown;
    };
    // Ethernet and bridge interfaces whose name mentions Thunderbolt show as Thunderbolt. A
    // missing name shows the interface ID, here if0.
    const std::vector<Case> cases{
        {sampling::NetworkInterfaceKind::ethernet, "ThunderBolt Ethernet", InterfaceKind::thunderbolt},
        {sampling::NetworkInterfaceKind::ethernet, "Ethernet", InterfaceKind::ethernet},
        {sampling::NetworkInterfaceKind::ethernet, std::nullopt, InterfaceKind::ethernet},
        {sampling::NetworkInterfaceKind::bridge, "Thunderbolt Bridge", InterfaceKind::thunderbolt},
        {sampling::NetworkInterfaceKind::bridge, "Bridge", InterfaceKind::other},
        {sampling::NetworkInterfaceKind::tunnel, std::nullopt, InterfaceKind::vpn},
        {sampling::NetworkInterfaceKind::wifi, "Wi-Fi", InterfaceKind::wifi},
        {sampling::NetworkInterfaceKind::cellular, std::nullopt, InterfaceKind::other},
    };
    for (const Case& c : cases) {
        Fixture f;
        sampling::NetworkSample sample;
        sample.interfaces = {interface("if0", c.kind, 1, c.name)};
        sample.total = {100, 200};
        // An incomplete total leaves both rates unset even though a total is given.
        sample.isTotalComplete = false;
        f.apply(batch([&](sampling::SampleBatch& b) { b.network = sample; }));
        ASSERT_EQ(f.model.network.interfaces().size(), 1u);
        EXPECT_EQ(f.model.network.interfaces()[0].kind, c.shown) << c.name.value_or("(none)");
        EXPECT_EQ(f.model.network.interfaces()[0].displayName, c.name.value_or("if0"));
        // Rates come out unset here even though the interface reports received bytes.
        EXPECT_EQ(f.model.network.inRate(), std::nullopt);
        EXPECT_EQ(f.model.network.outRate(), std::nullopt);
    }
}

TEST(DashboardAdapter, VolumeAvailableSpaceCountsPurgeableUpToTheTotal) {
    // Available plus purgeable is capped at the total: 10 + 5 = 15 GB shows 12, and with no
    // purgeable figure 10 stays 10.
    const std::vector<std::tuple<std::optional<std::uint64_t>, double>> cases{
        {5'000'000'000ull, 12 * GB},  // 10 + 5 of 12 GB shows 12
        {std::nullopt, 10 * GB},
        {UINT64_MAX, 12 * GB},  // a sum that overflows counts as the total
    };
    for (const auto& [purgeable, shown] : cases) {
        Fixture f;
        sampling::DisksSample sample;
        sampling::VolumeSample volume;
        volume.id = "/";
        volume.totalBytes = 12'000'000'000ull;
        volume.availableBytes = 10'000'000'000ull;
        volume.purgeableBytes = purgeable;
        volume.isRoot = true;
        sample.volumes = {volume};
        f.apply(batch([&](sampling::SampleBatch& b) { b.disks = sample; }));
        ASSERT_EQ(f.model.disks.volumes().size(), 1u);
        EXPECT_EQ(f.model.disks.volumes()[0].availableBytes, shown);
        // The sample's isRoot is shown as isBoot.
        EXPECT_TRUE(f.model.disks.volumes()[0].isBoot);
    }
}

TEST(DashboardAdapter, LiveWindowsFollowTheExpectedInterval) {
    // The CPU window is 60 intervals in both rows: 60 × 2 = 120 and 60 × 120 = 7200. The battery
    // window is 3600 at 2 s and 7200 at 120 s.
    const std::vector<std::tuple<double, double, double>> cases{
        // interval, CPU window, battery window
        {2, 120, 3600},
        {120, 7200, 7200},
    };
    for (const auto& [interval, cpu, battery] : cases) {
        Fixture f;
        f.apply(batch([&](sampling::SampleBatch& b) { b.expectedInterval = interval; }));
        EXPECT_EQ(f.model.cpu.liveWindow(), cpu) << interval;
        EXPECT_EQ(f.model.battery.liveWindow(), battery) << interval;
        EXPECT_EQ(f.adapter.lastInterval(), interval);
    }
}

TEST(DashboardAdapter, BatteryHoldHealthAndPresence) {
    Fixture f;
    sampling::BatterySample sample;
    sample.charge = 0.8;
    sample.state = sampling::BatteryState::pluggedNotCharging;
    sample.chargeHold = sampling::ChargeHold::chargeLimit(80);
    // A design capacity of 0 gives no health value.
    sample.designCapacity = 0;
    sample.nominalCapacity = 5000;
    f.apply(batch([&](sampling::SampleBatch& b) { b.battery = sample; }));
    EXPECT_EQ(f.model.battery.chargeHold(), BatteryChargeHold::chargeLimit(80));
    EXPECT_EQ(f.model.battery.health(), std::nullopt);  // design capacity 0
    EXPECT_EQ(f.model.battery.isPresent(), true);

    sample.state = sampling::BatteryState::charging;
    sample.designCapacity = 4000;
    f.apply(batch([&](sampling::SampleBatch& b) { b.battery = sample; }));
    EXPECT_EQ(f.model.battery.chargeHold(), std::nullopt);  // the hold counts only while not charging
    EXPECT_EQ(f.model.battery.health(), 1.0);               // above design capacity: at most 1

    sampling::SampleBatch gone;
    // A batch that marks the battery module unavailable, with no battery sample, is what clears
    // presence.
    gone.unavailable.insert(ModuleID::battery);
    f.apply(gone);
    EXPECT_EQ(f.model.battery.isPresent(), false);
}

// 257 distinct pids fill the cache. pid 1 is then answered from it without a lookup, so the count
// stays 257. The new pid 42 empties the cache before storing its own answer, leaving one entry.
TEST(DashboardAdapter, The258thProcessEmptiesTheBundleCache) {
    Fixture f;
    for (int pid = 1; pid <= 257; ++pid)
        f.adapter.desktopFileID(pid, "p");
    EXPECT_EQ(f.adapter.bundleCacheSize(), 257u);
    EXPECT_EQ(f.adapter.desktopFileID(1, "p"), std::nullopt);  // a cached none
    EXPECT_EQ(f.lookups, 257);
    EXPECT_EQ(f.adapter.desktopFileID(42, "other name"), "org.example.Editor");
    EXPECT_EQ(f.adapter.bundleCacheSize(), 1u);
}

TEST(DashboardAdapter, HistoriesArePublishedForWantedTiersWithNewElements) {
    Fixture f;
    sampling::CPUSample cpu;
    cpu.total = {0.25, 0.5};
    f.apply(batch([&](sampling::SampleBatch& b) { b.cpu = cpu; }));
    ASSERT_TRUE(f.model.cpu.history().contains(HistoryRange::live));
    EXPECT_EQ(f.model.cpu.history().at(HistoryRange::live).user->value(0), 0.25);
    EXPECT_FALSE(f.model.memory.history().contains(HistoryRange::live));  // its ring was never appended to

    // historyWanted is a public set of source and range pairs. Removing one and republishing drops
    // that history from the model, and adding it back restores it.
    f.adapter.historyWanted.erase({DashboardAdapter::HistorySource::cpu, HistoryRange::live});
    f.adapter.publishHistories(f.store, *f.adapter.lastInterval());
    EXPECT_FALSE(f.model.cpu.history().contains(HistoryRange::live));
    f.adapter.historyWanted.insert({DashboardAdapter::HistorySource::cpu, HistoryRange::live});
    f.adapter.publishHistories(f.store, *f.adapter.lastInterval());
    EXPECT_TRUE(f.model.cpu.history().contains(HistoryRange::live));
}

TEST(DashboardAdapter, CoresStayThroughReadingsWithoutPerCoreFiguresOnTheSameLevels) {
    // Per-core figures come only while asked for (an open dropdown): the readings between leave the
    // last ones, which a dropdown opened again lays its Cores card out with; another processor's
    // levels drop them.
    Fixture f;
    // Builds a CPU batch from level names and per-core user loads. An empty core list stands for a
    // reading without per-core figures.
    const auto cpu = [](std::vector<std::string> levels, std::vector<double> cores) {
        sampling::CPUSample sample;
        for (std::size_t i = 0; i < levels.size(); ++i)
            sample.performanceLevels.push_back({static_cast<std::int64_t>(i), levels[i], 2});
        for (std::size_t i = 0; i < cores.size(); ++i)
            sample.cores.push_back({static_cast<std::int64_t>(i), 0, {cores[i], 0}});
        return batch([&](sampling::SampleBatch& b) { b.cpu = sample; });
    };
    const std::vector<CoreLoad> read{{0, 0, 0.25}, {1, 0, 0.5}};
    f.apply(cpu({"Performance"}, {0.25, 0.5}));
    EXPECT_EQ(f.model.cpu.cores(), read);
    f.apply(cpu({"Performance"}, {}));
    EXPECT_EQ(f.model.cpu.cores(), read) << "a reading without per-core figures";
    f.apply(cpu({"Performance"}, {0.75, 1}));
    EXPECT_EQ(f.model.cpu.cores(), (std::vector<CoreLoad>{{0, 0, 0.75}, {1, 0, 1}}));
    f.apply(cpu({"Efficiency", "Performance"}, {}));
    EXPECT_TRUE(f.model.cpu.cores().empty()) << "other levels";
}

TEST(DashboardAdapter, ProcessListsCarryTheirDesktopFileIDs) {
    Fixture f;
    sampling::ProcessSample processes;
    sampling::ProcessUsage editor;
    editor.id = 42;
    editor.name = "editor";
    editor.cpu = 0.5;
    processes.topByCPU = {editor};
    // The same single-entry list fills each ranking, so every model list that draws on one of them
    // has the editor at pid 42.
    processes.topByMemory = processes.topByCPU;
    processes.topByDisk = processes.topByCPU;
    processes.topByEnergy = processes.topByCPU;
    f.apply(batch([&](sampling::SampleBatch& b) {
        b.cpu = sampling::CPUSample{};
        b.memory = memory(1);
        b.disks = sampling::DisksSample{};
        b.processes = processes;
    }));
    ASSERT_TRUE(f.model.cpu.processes());
    // pid 42 resolves through the stub on both the CPU and the battery lists.
    EXPECT_EQ((*f.model.cpu.processes())[0].desktopFileID, "org.example.Editor");
    ASSERT_TRUE(f.model.battery.processes());
    EXPECT_EQ((*f.model.battery.processes())[0].desktopFileID, "org.example.Editor");
}

TEST(DashboardAdapter, ListsThatWouldLookTheSameAreKept) {
    Fixture f;
    sampling::ProcessSample processes;
    sampling::ProcessUsage editor;
    editor.id = 42;
    editor.name = "editor";
    editor.cpu = 0.5;
    processes.topByCPU = {editor};
    sampling::NetworkSample network;
    network.interfaces = {interface("eth0", sampling::NetworkInterfaceKind::ethernet, 1)};
    network.interfaces[0].rates = sampling::TransferRates{1'000'000, 1000};
    f.apply(batch([&](sampling::SampleBatch& b) {
        b.cpu = sampling::CPUSample{};
        b.processes = processes;
        b.network = network;
    }));
    // Holds the published list, so later comparisons show whether the adapter replaced it or kept
    // it.
    const ProcessList held = f.model.cpu.processes();
    ASSERT_TRUE(held);

    network.interfaces[0].rates = sampling::TransferRates{1'000'001, 1000};  // the same shown figure
    f.apply(batch([&](sampling::SampleBatch& b) {
        b.cpu = sampling::CPUSample{};
        b.processes = processes;
        b.network = network;
    }));
    EXPECT_EQ(f.model.cpu.processes(), held);  // the very same list, not an equal copy
    // The model keeps the earlier rate, since 1,000,001 shows the same figure as 1,000,000.
    EXPECT_EQ(f.model.network.interfaces()[0].inRate, 1'000'000);

    network.interfaces[0].isPrimary = true;  // a change that shows replaces the whole list
    processes.topByCPU[0].cpu = 0.75;
    f.apply(batch([&](sampling::SampleBatch& b) {
        b.cpu = sampling::CPUSample{};
        b.processes = processes;
        b.network = network;
    }));
    EXPECT_NE(f.model.cpu.processes(), held);
    EXPECT_EQ((*f.model.cpu.processes())[0].value, 0.75);
    // Once the list is replaced for the visible change, the new rate comes along with it.
    EXPECT_EQ(f.model.network.interfaces()[0].inRate, 1'000'001);
    EXPECT_TRUE(f.model.network.interfaces()[0].isPrimary);
}

}  // namespace dashboard_adapter_tests
}  // namespace varnel
