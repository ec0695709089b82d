/*
 * Tests MetricsStore, which takes sample batches through ingest, keeps the latest sample of each
 * kind plus tiered histories, and tracks per-module demand and availability. Each test builds a
 * store, feeds it batches on a fixed timeline and then checks three things. The first is which
 * observed reads were notified, counted through Watch. The second is what the histories recorded,
 * including gap points. The third is when onDemandChange runs relative to those notifications. The
 * helpers build samples and batches with a base expected interval of 2 s, which the gap checks are
 * measured against.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Core/Samples/MetricsStore.h"
#include "Foundation/Observation.h"

namespace varnel {
namespace metrics_store_tests {

using std::chrono::seconds;

// Every date comes from one fixed base plus an offset in seconds, so the tests never depend on the
// real clock and the gaps between samples are exact.
Date at(int second) { return Date(seconds(1'800'000'000 + second)); }

/// Counts the notifications of one observed read, re-arming after each.
struct Watch {
    int count = 0;
    Observation observation;
    template <class Read>
    explicit Watch(Read read) : observation(Observation::rearming(std::move(read), [this] { ++count; })) {}
};

// The second usage field is fixed at 0.1, so two samples differ only by their user part and their
// timestamp.
sampling::CPUSample cpuSample(int second, double user) {
    sampling::CPUSample sample;
    sample.timestamp = at(second);
    sample.total = sampling::CPUUsage{user, 0.1};
    return sample;
}

sampling::BatterySample batterySample(int second, double charge, std::optional<double> power) {
    sampling::BatterySample sample;
    sample.timestamp = at(second);
    sample.charge = charge;
    sample.batteryPower = power;
    return sample;
}

sampling::SampleBatch batchAt(int second) {
    sampling::SampleBatch batch;
    batch.timestamp = at(second);
    // 2 s is the base interval. The gap checks below treat a larger distance between points as a
    // gap unless a longer interval applies.
    batch.expectedInterval = 2;
    return batch;
}

TEST(MetricsStoreTests, NewStoreIsEmptyAndAvailable) {
    MetricsStore store;
    for (ModuleID module : allModuleIDs) {
        EXPECT_TRUE(store.demandFor(module).isEmpty());
        EXPECT_TRUE(store.isAvailable(module));
    }
    EXPECT_FALSE(store.lastUpdate());
    EXPECT_TRUE(store.cpuHistory().live().isEmpty());
    EXPECT_TRUE(store.batteryHistory().hour().isEmpty());
    EXPECT_TRUE(store.gpuHistory().day().isEmpty());
}

// Three rules are checked together. An empty demand for a module without an entry changes nothing.
// Setting an equal value again neither notifies nor calls back. Observers are notified before
// onDemandChange runs.
TEST(MetricsStoreTests, DemandNotifiesAndCallsBackOnlyOnAChange) {
    MetricsStore store;
    Watch demand([&] { store.demand(); });
    std::vector<std::string> order;
    Observation orderWatch =
        Observation::rearming([&] { store.demand(); }, [&] { order.push_back("notified"); });
    int callbacks = 0;
    store.onDemandChange = [&] {
        ++callbacks;
        order.push_back("callback");
    };

    store.setDemand(Demand(), ModuleID::cpu);  // empty demand without an entry
    EXPECT_EQ(demand.count, 0);
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    store.setDemand(Demand::menuBar, ModuleID::cpu);  // the same value again
    EXPECT_EQ(demand.count, 1);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"notified", "callback"}));

    store.addDemand(Demand::detail, ModuleID::cpu);
    // Adding detail to menuBar yields visible, so visible is that pair. Removing visible then
    // leaves nothing, and the entry is dropped rather than kept empty.
    EXPECT_EQ(store.demandFor(ModuleID::cpu), Demand::visible);
    store.removeDemand(Demand::visible, ModuleID::cpu);  // empties the entry
    EXPECT_FALSE(store.demand().contains(ModuleID::cpu));
    EXPECT_TRUE(store.demandFor(ModuleID::cpu).isEmpty());
    // Three changes: the first menuBar, the added detail and the removal. The repeated set and the
    // empty set do not count.
    EXPECT_EQ(demand.count, 3);
    EXPECT_EQ(callbacks, 3);
}

// Traffic survives only in the third case, which still holds both detail and processes. Dropping
// either flag clears the sample.
TEST(MetricsStoreTests, NetworkDemandWithoutProcessesClearsTrafficBeforeTheCallback) {
    struct Case {
        Demand next;
        bool cleared;
    };
    const Case cases[] = {
        {Demand::detail, true},
        {Demand::processes, true},
        {Demand{Demand::detail, Demand::processes, Demand::menuBar}, false},
    };
    for (const Case& c : cases) {
        MetricsStore store;
        store.setDemand(Demand{Demand::detail, Demand::processes}, ModuleID::network);
        sampling::SampleBatch batch = batchAt(0);
        // This first sample fills the traffic, and the following batches move it through
        // unavailable, unchanged and recovered before the demand change is tested.
        batch.networkProcesses = sampling::NetworkProcessSample{at(0), {}, 1, 2, std::nullopt, std::nullopt};
        store.ingest(batch);
        sampling::SampleBatch unavailable = batchAt(2);
        unavailable.networkProcessesUnavailable = true;
        store.ingest(unavailable);
        ASSERT_TRUE(store.networkProcessesUnavailable());
        ASSERT_FALSE(store.networkProcesses());
        // An absent sample with a false flag is read as no news, not as recovery. Only the real
        // sample at 4 s clears the flag.
        store.ingest(batchAt(3));  // no sample, flag false: the flag stays
        ASSERT_TRUE(store.networkProcessesUnavailable());
        sampling::SampleBatch recovered = batchAt(4);
        recovered.networkProcesses =
            sampling::NetworkProcessSample{at(4), {}, 3, 4, std::nullopt, std::nullopt};
        store.ingest(recovered);
        ASSERT_FALSE(store.networkProcessesUnavailable());
        ASSERT_TRUE(store.networkProcesses());

        bool sawTraffic = true;
        // The callback reads the traffic at the moment it runs, which shows whether clearing
        // happened before the callback or after it.
        store.onDemandChange = [&] { sawTraffic = store.networkProcesses().has_value(); };
        store.setDemand(c.next, ModuleID::network);
        EXPECT_EQ(sawTraffic, !c.cleared) << std::hex << c.next.rawValue();
        EXPECT_FALSE(store.networkProcessesUnavailable());
    }
}

// Network demand holds detail but not processes, so both the sample and the unavailable flag in
// the batch are dropped rather than stored.
TEST(MetricsStoreTests, TrafficIsIgnoredWithoutTheDemandForIt) {
    MetricsStore store;
    store.setDemand(Demand::detail, ModuleID::network);
    sampling::SampleBatch batch = batchAt(0);
    batch.networkProcesses = sampling::NetworkProcessSample{};
    batch.networkProcessesUnavailable = true;
    store.ingest(batch);
    EXPECT_FALSE(store.networkProcesses());
    EXPECT_FALSE(store.networkProcessesUnavailable());
}

// lastUpdate notifies on every batch, but the cpu read notifies only when the stored sample
// changes. Three equal samples at 0 s give one notification. A sample at 4 s, equal but for its
// timestamp, gives the second.
TEST(MetricsStoreTests, EqualSamplesNotifyNobodyButStillRecordHistory) {
    MetricsStore store;
    Watch cpu([&] { store.cpu(); });
    Watch lastUpdate([&] { store.lastUpdate(); });
    for (int second : {0, 2, 4}) {
        sampling::SampleBatch batch = batchAt(second);
        batch.cpu = cpuSample(0, 0.3);  // the same sample every time
        store.ingest(batch);
    }
    EXPECT_EQ(cpu.count, 1);
    EXPECT_EQ(lastUpdate.count, 3);
    // Offered on every batch; the history itself keeps one point per timestamp.
    EXPECT_EQ(store.cpuHistory().live().count(), 1);

    sampling::SampleBatch next = batchAt(6);
    next.cpu = cpuSample(4, 0.3);
    store.ingest(next);
    EXPECT_EQ(cpu.count, 2);
    EXPECT_EQ(store.cpuHistory().live().count(), 2);
}

// The second batch arrives later but carries samples stamped at 0 s again. The first values are
// kept: disk rates {1, 2}, charge 0.5 and an inaccessible count of 1.
TEST(MetricsStoreTests, SameTimestampDisksBatteryAndProcessesAreStoredOnce) {
    MetricsStore store;
    sampling::SampleBatch first = batchAt(0);
    first.disks = sampling::DisksSample{at(0), {}, {}, sampling::DiskIORates{1, 2}};
    first.battery = batterySample(0, 0.5, 10);
    first.processes = sampling::ProcessSample{at(0), {}, {}, {}, {}, 1};
    store.ingest(first);
    sampling::SampleBatch second = batchAt(2);
    second.disks = sampling::DisksSample{at(0), {}, {}, sampling::DiskIORates{3, 4}};
    second.battery = batterySample(0, 0.9, 20);
    second.processes = sampling::ProcessSample{at(0), {}, {}, {}, {}, 7};
    store.ingest(second);
    EXPECT_EQ(store.disks()->total, (sampling::DiskIORates{1, 2}));
    EXPECT_DOUBLE_EQ(store.battery()->charge, 0.5);
    EXPECT_EQ(store.processes()->inaccessibleCount, 1);
    EXPECT_EQ(store.diskHistory().live().count(), 1);
    EXPECT_EQ(store.batteryHistory().live().count(), 1);
}

TEST(MetricsStoreTests, HistoriesGetTheRightValuesAndIntervals) {
    MetricsStore store;
    // Memory: used fraction from the sample, only with a pressure fraction.
    struct MemoryCase {
        std::uint64_t physical, app;
        std::optional<double> pressure;
        std::optional<double> recorded;
    };
    const MemoryCase memoryCases[] = {
        {0, 10, 0.2, 0.0}, {100, 150, 0.2, 1.0}, {100, 40, 0.2, 0.4}, {100, 40, {}, {}}};
    int second = 0;
    for (const MemoryCase& c : memoryCases) {
        sampling::SampleBatch batch = batchAt(second);
        sampling::MemorySample memory;
        memory.timestamp = at(second);
        memory.physical = c.physical;
        memory.app = c.app;
        memory.pressureFraction = c.pressure;
        batch.memory = memory;
        const auto before = store.memoryHistory().live().totalAppended();
        store.ingest(batch);
        // The latest sample is stored in every case, including the last one, whose history point
        // is skipped.
        EXPECT_EQ(store.memory(), memory);
        if (c.recorded) {
            ASSERT_EQ(store.memoryHistory().live().totalAppended(), before + 1);
            EXPECT_DOUBLE_EQ(store.memoryHistory().live().newest()->value->usedFraction, *c.recorded);
        } else {
            EXPECT_EQ(store.memoryHistory().live().totalAppended(), before);
        }
        second += 2;
    }

    // Battery: interval raised to 60 s. Two samples 61 s apart at a 2 s interval are contiguous
    // (no gap point between them); at 300 s the interval stays 300 s.
    MetricsStore battery;
    sampling::SampleBatch b1 = batchAt(0);
    b1.battery = batterySample(0, 0.5, std::nullopt);
    battery.ingest(b1);
    // A sample without battery power records a point with zero power samples and no power value.
    EXPECT_EQ(battery.batteryHistory().live().newest()->value->powerSamples, 0);
    EXPECT_FALSE(battery.batteryHistory().live().newest()->value->power);
    sampling::SampleBatch b2 = batchAt(61);
    b2.battery = batterySample(61, 0.5, 12.5);
    battery.ingest(b2);
    EXPECT_EQ(battery.batteryHistory().live().count(), 2);  // no gap point
    // A longer interval is kept: background-only reads every 300 s, 400 s apart, are contiguous
    // (at 60 s they would be 250 s past the gap threshold).
    MetricsStore slowBattery;
    // Background demand on battery makes the batch's background interval of 300 s apply to the
    // battery readings listed in backgroundReads.
    slowBattery.setDemand(Demand::background, ModuleID::battery);
    for (int s : {0, 400}) {
        sampling::SampleBatch b = batchAt(s);
        b.battery = batterySample(s, 0.5, std::nullopt);
        b.backgroundReads = {ModuleID::battery};
        b.backgroundInterval = 300;
        slowBattery.ingest(b);
    }
    EXPECT_EQ(slowBattery.batteryHistory().live().count(), 2);

    // GPU: only with all three utilizations; background parts use the background interval.
    MetricsStore gpu;
    gpu.setDemand(Demand::menuBar, ModuleID::cpu);
    sampling::SampleBatch g1 = batchAt(0);
    // One of the three utilizations is missing, so the latest GPU sample is stored but no history
    // point is added.
    g1.gpu = sampling::GPUSample{at(0), {}, {}, 0.5, std::nullopt, 0.5, {}, {}};
    gpu.ingest(g1);
    EXPECT_TRUE(gpu.gpu());
    EXPECT_TRUE(gpu.gpuHistory().live().isEmpty());
    for (int s : {0, 30}) {
        sampling::SampleBatch g = batchAt(s);
        g.gpu = sampling::GPUSample{at(s), {}, {}, 0.5, 0.4, 0.3, {}, {}};
        g.backgroundParts = {ModuleID::cpu};
        g.backgroundInterval = 30;
        // barInterval 5 is set but not used here: since cpu is a background part, the 30 s
        // background interval decides whether there is a gap.
        g.barInterval = 5;
        gpu.ingest(g);
    }
    EXPECT_EQ(gpu.gpuHistory().live().count(), 2);  // 30 s apart at a 30 s interval: no gap

    // A background part without a background interval stands for the base interval (2 s), not
    // for the cpu module's bar interval (5 s): 8 s later is a gap.
    MetricsStore gpuBase;
    gpuBase.setDemand(Demand::menuBar, ModuleID::cpu);
    for (int s : {0, 8}) {
        sampling::SampleBatch g = batchAt(s);
        g.gpu = sampling::GPUSample{at(s), {}, {}, 0.5, 0.4, 0.3, {}, {}};
        g.backgroundParts = {ModuleID::cpu};
        g.barInterval = 5;
        gpuBase.ingest(g);
    }
    // Three points: the samples at 0 s and 8 s, with a gap point between them, because 8 s exceeds
    // the 2 s base interval.
    ASSERT_EQ(gpuBase.gpuHistory().live().count(), 3);
    EXPECT_FALSE(gpuBase.gpuHistory().live()[1].value);
}

// Availability changes only when the set of unavailable modules changes. A module stops being
// unavailable as soon as a batch carries its sample.
TEST(MetricsStoreTests, UnavailableModulesComeAndGo) {
    MetricsStore store;
    Watch unavailable([&] { store.unavailableModules(); });
    sampling::SampleBatch first = batchAt(0);
    first.battery = batterySample(0, 0.5, std::nullopt);
    first.unavailable = {ModuleID::disks, ModuleID::battery};
    store.ingest(first);
    // One notification: only disks ends up unavailable, because battery recovers inside the same
    // batch.
    EXPECT_EQ(unavailable.count, 1);
    EXPECT_FALSE(store.isAvailable(ModuleID::disks));
    // The batch's own battery sample is cleared, and it counts as recovery of battery.
    EXPECT_FALSE(store.battery());
    EXPECT_TRUE(store.isAvailable(ModuleID::battery));

    sampling::SampleBatch again = batchAt(2);
    again.unavailable = {ModuleID::disks};
    store.ingest(again);
    EXPECT_EQ(unavailable.count, 1);  // nothing new

    sampling::SampleBatch recovered = batchAt(4);
    recovered.disks = sampling::DisksSample{at(4), {}, {}, {}};
    // The empty GPU sample has no effect on the expected count of 2 notifications, which comes
    // from disks recovering.
    recovered.gpu = sampling::GPUSample{};
    store.ingest(recovered);
    EXPECT_TRUE(store.isAvailable(ModuleID::disks));
    EXPECT_EQ(unavailable.count, 2);
}

// Payloads are compared by nothing: even the same pointer notifies on each batch that carries it.
// A batch without a payload keeps the stored one and stays silent.
TEST(MetricsStoreTests, ExtensionPayloadsAlwaysNotify) {
    MetricsStore store;
    Watch extensions([&] { store.extensions(); });
    const sampling::ExtensionPayload payload = std::make_shared<const std::any>(1);
    for (int second : {0, 2}) {
        sampling::SampleBatch batch = batchAt(second);
        batch.extensions.set(ModuleID::sensors, payload);
        store.ingest(batch);
    }
    EXPECT_EQ(extensions.count, 2);
    store.ingest(batchAt(4));  // carries no payload: the stored one stays
    EXPECT_EQ(store.extensions()[ModuleID::sensors], payload);
    EXPECT_EQ(extensions.count, 2);
}

TEST(MetricsStoreTests, ExtensionHistoriesAreCappedAndPrefixRemovalFreesPlaces) {
    MetricsStore store;
    const double infinity = std::numeric_limits<double>::infinity();
    // An infinite value is not recorded, so no history is created for its key.
    store.recordExtensionHistory("sensors.new", infinity, at(0), 2);
    EXPECT_TRUE(store.extensionHistories().empty());
    for (int i = 0; i < 64; ++i) {
        store.recordExtensionHistory("sensors.t" + std::to_string(i), i, at(0), 2);
    }
    store.recordExtensionHistory("weather.x", 1, at(0), 2);
    // The cap is reached and weather.x is turned away. The later count of 53 shows that all 64
    // sensor keys were stored, so the cap is 64.
    EXPECT_EQ(store.extensionHistories().size(), MetricsStore::maximumExtensionHistories);
    EXPECT_FALSE(store.extensionHistories().contains("weather.x"));
    store.recordExtensionHistory("sensors.t0", 5, at(2), 2);
    // A key that already exists still gets its new point while the store is full.
    EXPECT_EQ(store.extensionHistories().find("sensors.t0")->second.live().count(), 2);

    store.removeExtensionHistories("sensors.t1");  // t1 and t10…t19
    // The prefix matches t1 and t10 to t19, which is 11 keys: 64 - 11 = 53, leaving room for
    // weather.x.
    EXPECT_EQ(store.extensionHistories().size(), 53U);
    store.recordExtensionHistory("weather.x", 1, at(0), 2);
    EXPECT_TRUE(store.extensionHistories().contains("weather.x"));
    // The empty prefix matches every key.
    store.removeExtensionHistories("");
    EXPECT_TRUE(store.extensionHistories().empty());
}

// reset clears the samples, lastUpdate, unavailability and the built-in histories. It keeps
// demand, extension payloads and extension histories, and it never calls onDemandChange.
TEST(MetricsStoreTests, ResetKeepsDemandPayloadsAndExtensionHistories) {
    MetricsStore store;
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    int callbacks = 0;
    store.onDemandChange = [&] { ++callbacks; };
    sampling::SampleBatch batch = batchAt(0);
    batch.cpu = cpuSample(0, 0.2);
    batch.extensions.set(ModuleID::sensors, std::make_shared<const std::any>(1));
    batch.unavailable = {ModuleID::disks};
    store.ingest(batch);
    store.recordExtensionHistory("sensors.a", 1, at(0), 2);

    store.reset();
    EXPECT_FALSE(store.cpu());
    EXPECT_FALSE(store.lastUpdate());
    EXPECT_TRUE(store.isAvailable(ModuleID::disks));
    EXPECT_TRUE(store.cpuHistory().live().isEmpty());
    EXPECT_EQ(store.demandFor(ModuleID::cpu), Demand::menuBar);
    EXPECT_TRUE(store.extensions().contains(ModuleID::sensors));
    EXPECT_EQ(store.extensionHistories().size(), 1U);
    EXPECT_EQ(callbacks, 0);

    sampling::SampleBatch next = batchAt(1000);
    next.cpu = cpuSample(1000, 0.4);
    store.ingest(next);
    // The new sample comes 1000 s after the old one, yet there is no gap point, because reset left
    // no earlier point to measure from.
    EXPECT_EQ(store.cpuHistory().live().count(), 1);  // a fresh history: no gap from before
}

}  // namespace metrics_store_tests
}  // namespace varnel
