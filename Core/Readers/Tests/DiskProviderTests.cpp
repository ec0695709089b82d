/*
 * Drives DiskProvider through a fake system whose devices, counters, mounts, volume descriptions
 * and purgeable answers a test edits between reads. Call counts in that system show when the
 * provider lists devices, lists mounts, describes volumes or queries purgeable space. Reads are
 * timed with at(), and the expected rates are byte differences divided by the gap between
 * monotonic instants. The tests fix which devices count in the total and when it is complete, and
 * show that devices are listed again only after the change flag is raised. They also cover when
 * volumes are rebuilt (timer, mount stamp, demand) and how purgeable space is queried, estimated
 * from moves in free space, and expired.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Core/Readers/DiskProvider.h"

namespace varnel {
namespace disk_provider_tests {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// What the fake system holds; shared with the test so it can change between reads.
struct SystemState {
    // When set, listing fails and returns no device.
    bool listingFails = false;
    std::vector<DiskDeviceDescription> devices;
    // readCounters reports every entry here, including devices that have not been listed yet, so
    // the listing decides which devices appear.
    std::map<std::string, DiskCounters> counters;  // devices without an entry are unreadable
    // A test bumps this between reads to signal that mounts changed; the expectations show a
    // rebuild at the next read.
    std::int64_t mountStamp = 1;
    std::vector<DiskMount> mounts;
    std::map<std::string, VolumeDescription> descriptions;          // by mount point
    std::map<std::string, std::optional<std::uint64_t>> purgeable;  // by mount point; missing: 0
    // These call counts let tests check what the provider caches and when it asks the system
    // again.
    int listings = 0;
    int mountListings = 0;
    int descriptionsAsked = 0;
    // The mount points asked, in order, so tests can check both the scope and the throttling of
    // queries.
    std::vector<std::string> purgeableQueries;
};

class FakeDiskSource final : public DiskSource {
public:
    explicit FakeDiskSource(SystemState* state) : state_(state) {}

    bool listDevices(std::vector<DiskDeviceDescription>& devices) override {
        ++state_->listings;
        // Clearing first means a failed listing also leaves the list empty.
        devices.clear();
        if (state_->listingFails) return false;
        devices = state_->devices;
        return true;
    }
    bool readCounters(std::vector<DiskCounterReading>& readings) override {
        readings.clear();
        for (const auto& [name, counters] : state_->counters)
            readings.push_back({name, counters});
        return true;
    }
    std::int64_t mountStamp() override { return state_->mountStamp; }
    void listMounts(std::vector<DiskMount>& mounts) override {
        ++state_->mountListings;
        mounts = state_->mounts;
    }
    VolumeDescription describeVolume(const DiskMount& mount) override {
        ++state_->descriptionsAsked;
        const auto found = state_->descriptions.find(mount.mountPoint);
        return found == state_->descriptions.end() ? VolumeDescription{} : found->second;
    }
    std::optional<std::uint64_t> queryPurgeable(const DiskMount& mount) override {
        state_->purgeableQueries.push_back(mount.mountPoint);
        const auto found = state_->purgeable.find(mount.mountPoint);
        // A stored nullopt stands for a failing query; a mount point with no entry answers 0.
        return found == state_->purgeable.end() ? std::optional<std::uint64_t>(0) : found->second;
    }

private:
    SystemState* state_;
};

// The trailing " Media" of the default media name is stripped from the shown name (see
// DeviceNamesAndKinds).
DiskDeviceDescription internalDisk(std::string name, std::string media = "Example SSD Media") {
    return {std::move(name), std::move(media), "PCI-Express",
            std::string(DiskDescriptionText::internalLocation)};
}
DiskDeviceDescription externalDisk(std::string name) {
    return {std::move(name), "Stick", "USB", std::string(DiskDescriptionText::externalLocation)};
}
// A file location with no media name or interconnect: the expectations treat this device as
// virtual.
DiskDeviceDescription diskImage(std::string name) {
    return {std::move(name), std::nullopt, std::nullopt, std::string(DiskDescriptionText::fileLocation)};
}
// The virtual interconnect marks the device as virtual; it has no location.
DiskDeviceDescription mapper(std::string name) {
    return {std::move(name), std::nullopt, std::string(DiskDescriptionText::virtualInterconnect),
            std::nullopt};
}

// The defaults give 100 GB total and 40 GB free.
DiskMount mountAt(std::string point, std::string device, std::string fileSystem = "ext4",
                  std::uint64_t total = 100'000'000'000, std::uint64_t available = 40'000'000'000) {
    return {std::move(point), std::move(device), std::move(fileSystem), total, available};
}

/// A context `ms` milliseconds into the test.
SampleContext at(std::int64_t ms, Demand demand = Demand::menuBar) {
    SampleContext c;
    c.date = Date(milliseconds(1'800'000'000'000 + ms));
    // Date and instant move together; the rates use the instant.
    c.instant = ContinuousInstant(milliseconds(1'000'000 + ms));
    c.demand = demand;
    // A baseline up to 6 s old counts as usable.
    c.maxBaselineAge = seconds(6);
    return c;
}
SampleContext atSecond(std::int64_t s, Demand demand = Demand::menuBar) { return at(s * 1000, demand); }

// Menu bar plus detail; detail brings virtual devices in and shortens the volume rebuild timer.
const Demand detail = Demand{Demand::menuBar, Demand::detail};
const Demand diskSpace = Demand{Demand::menuBar, Demand::diskSpace};

// Returns null when no sample has that id.
const sampling::DiskDeviceSample* device(const sampling::DisksSample& s, std::string_view id) {
    const auto found = std::find_if(s.devices.begin(), s.devices.end(),
                                    [&](const sampling::DiskDeviceSample& d) { return d.id == id; });
    return found == s.devices.end() ? nullptr : &*found;
}
const sampling::VolumeSample* volume(const sampling::DisksSample& s, std::string_view id) {
    const auto found = std::find_if(s.volumes.begin(), s.volumes.end(),
                                    [&](const sampling::VolumeSample& v) { return v.id == id; });
    return found == s.volumes.end() ? nullptr : &*found;
}
std::vector<std::string> ids(const std::vector<sampling::DiskDeviceSample>& devices) {
    std::vector<std::string> result;
    for (const sampling::DiskDeviceSample& d : devices)
        result.push_back(d.id);
    return result;
}
std::vector<std::string> names(const std::vector<sampling::VolumeSample>& volumes) {
    std::vector<std::string> result;
    for (const sampling::VolumeSample& v : volumes)
        result.push_back(v.name);
    return result;
}

struct DiskProviderTest : ::testing::Test {
    SystemState system;
    // Raising this flag makes the next read list devices again.
    std::shared_ptr<ChangeFlag> flag = std::make_shared<ChangeFlag>();
    DiskProvider provider{std::make_unique<FakeDiskSource>(&system), flag};
};

// Devices and rates

TEST_F(DiskProviderTest, FirstReadWithoutBaselineHasNoRatesAndAnIncompleteTotal) {
    system.devices = {internalDisk("disk0")};
    system.counters["disk0"] = {1000, 2000};
    system.mounts = {mountAt("/", "disk0s1")};
    EXPECT_TRUE(provider.needsBaseline(at(0)));

    // Even without a baseline the read gives a sample: raw counters, no rates and a zero total
    // marked incomplete.
    const std::optional<sampling::DisksSample> s = provider.sample(at(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timestamp, at(0).date);
    ASSERT_EQ(s->devices.size(), 1U);
    // The name "Example SSD" comes from "Example SSD Media"; 1000 and 2000 are the raw read and
    // write counters.
    EXPECT_EQ(s->devices[0], (sampling::DiskDeviceSample{"disk0", "Example SSD", "PCI-Express", true, false,
                                                         std::nullopt, 1000, 2000}));
    EXPECT_EQ(s->total, sampling::DiskIORates::zero);
    EXPECT_FALSE(s->isTotalComplete);
    ASSERT_EQ(s->volumes.size(), 1U);
    EXPECT_EQ(s->volumes[0].id, "/");
    EXPECT_FALSE(provider.needsBaseline(at(6000)));  // a baseline exactly the maximum age old is usable
    EXPECT_TRUE(provider.needsBaseline(at(6001)));
}

TEST_F(DiskProviderTest, RatesAreCounterDifferencesOverTheTimeSinceTheLastRead) {
    system.devices = {internalDisk("disk0"), internalDisk("disk1")};
    system.counters = {{"disk0", {1000, 2000}}, {"disk1", {0, 0}}};
    provider.takeBaseline(at(0));
    EXPECT_FALSE(provider.needsBaseline(at(250)));
    system.counters = {{"disk0", {1500, 2200}}, {"disk1", {100, 0}}};

    // Over 250 ms disk0 read 500 bytes (500 / 0.25 = 2000 per second) and wrote 200 (800 per
    // second). disk1 read 100 (400 per second), and the total is the sum of both.
    std::optional<sampling::DisksSample> s = provider.sample(at(250));
    EXPECT_EQ(device(*s, "disk0")->rates, (sampling::DiskIORates{2000, 800}));
    EXPECT_EQ(device(*s, "disk1")->rates, (sampling::DiskIORates{400, 0}));
    EXPECT_EQ(s->total, (sampling::DiskIORates{2400, 800}));
    EXPECT_TRUE(s->isTotalComplete);

    // The next read measures from this one.
    system.counters = {{"disk0", {1501, 2200}}, {"disk1", {100, 3}}};
    // The interval runs from the 250 ms read: disk0 read 1 byte over 1 s.
    s = provider.sample(at(1250));
    EXPECT_EQ(device(*s, "disk0")->rates, (sampling::DiskIORates{1, 0}));
    EXPECT_EQ(device(*s, "disk1")->rates, (sampling::DiskIORates{0, 3}));
}

TEST_F(DiskProviderTest, ReadHalfAMillisecondAfterTheBaselineDividesByOneMillisecond) {
    system.devices = {internalDisk("disk0")};
    system.counters["disk0"] = {0, 0};
    SampleContext baseline = at(0);
    provider.takeBaseline(baseline);
    system.counters["disk0"] = {5, 7};
    SampleContext read = baseline;
    read.instant += std::chrono::microseconds(500);
    // Only 0.5 ms have passed, yet the expected rates are those of 1 ms: 5 bytes / 0.001 s = 5000.
    const std::optional<sampling::DisksSample> s = provider.sample(read);
    EXPECT_EQ(s->devices[0].rates, (sampling::DiskIORates{5000, 7000}));
}

TEST_F(DiskProviderTest, CounterGoingBackwardsGivesNoRatesOnceAndMakesTheTotalIncomplete) {
    system.devices = {internalDisk("disk0"), internalDisk("disk1")};
    system.counters = {{"disk0", {1000, 1000}}, {"disk1", {1000, 1000}}};
    provider.takeBaseline(atSecond(0));

    // disk0's read counter and disk1's write counter each went down (a reset of the device).
    system.counters = {{"disk0", {10, 2000}}, {"disk1", {3000, 999}}};
    // One counter going down drops both rates of that device, while totalRead still shows the new
    // raw value of 10. Because no device has rates, the total stays zero and incomplete.
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(1));
    EXPECT_EQ(device(*s, "disk0")->rates, std::nullopt);
    EXPECT_EQ(device(*s, "disk0")->totalRead, 10U);
    EXPECT_EQ(device(*s, "disk1")->rates, std::nullopt);
    EXPECT_FALSE(s->isTotalComplete);
    EXPECT_EQ(s->total, sampling::DiskIORates::zero);

    system.counters = {{"disk0", {20, 2000}}, {"disk1", {3000, 1009}}};
    s = provider.sample(atSecond(2));
    // The values after the reset are the new base: 20 − 10 = 10 per second.
    EXPECT_EQ(device(*s, "disk0")->rates, (sampling::DiskIORates{10, 0}));
    EXPECT_EQ(device(*s, "disk1")->rates, (sampling::DiskIORates{0, 10}));
    EXPECT_TRUE(s->isTotalComplete);
}

TEST_F(DiskProviderTest, UnreadableCountersLeaveTheDeviceOutAndGiveNoRateFromStaleCounters) {
    system.devices = {internalDisk("disk0"), internalDisk("disk1")};
    system.counters = {{"disk0", {0, 0}}, {"disk1", {0, 0}}};
    provider.takeBaseline(atSecond(0));
    system.counters = {{"disk0", {100, 100}}};  // disk1 unreadable
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(1));
    // disk1 is left out of the list; the total sums disk0 only and is marked incomplete.
    EXPECT_EQ(ids(s->devices), std::vector<std::string>{"disk0"});
    EXPECT_FALSE(s->isTotalComplete);
    EXPECT_EQ(s->total, (sampling::DiskIORates{100, 100}));

    // disk1 is back. Its counters moved over two reads; measuring them over the last interval
    // alone would double its rate, so this read has none.
    system.counters = {{"disk0", {200, 200}}, {"disk1", {2000, 0}}};
    s = provider.sample(atSecond(2));
    EXPECT_EQ(device(*s, "disk1")->rates, std::nullopt);
    EXPECT_FALSE(s->isTotalComplete);
    system.counters = {{"disk0", {300, 300}}, {"disk1", {2100, 0}}};
    s = provider.sample(atSecond(3));
    // disk1's base is now its 2 s counters: 100 bytes over 1 s.
    EXPECT_EQ(device(*s, "disk1")->rates, (sampling::DiskIORates{100, 0}));
    EXPECT_TRUE(s->isTotalComplete);
}

TEST_F(DiskProviderTest, VirtualDevicesAreReadOnlyWithDetailAndNeverCountInTheTotal) {
    system.devices = {internalDisk("disk0"), diskImage("disk4"), mapper("disk5")};
    system.counters = {{"disk0", {0, 0}}, {"disk4", {0, 0}}, {"disk5", {0, 0}}};

    provider.takeBaseline(atSecond(0, Demand::menuBar));
    system.counters = {{"disk0", {10, 10}}, {"disk4", {500, 500}}, {"disk5", {700, 700}}};
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(1, Demand::menuBar));
    // Without detail the virtual devices are left out, and their absence does not make the total
    // incomplete.
    EXPECT_EQ(ids(s->devices), std::vector<std::string>{"disk0"});
    EXPECT_TRUE(s->isTotalComplete);

    // Detail opens: the virtual devices appear, first without rates (their counters were not
    // kept), without making the total incomplete.
    system.counters = {{"disk0", {20, 20}}, {"disk4", {600, 600}}, {"disk5", {800, 800}}};
    s = provider.sample(atSecond(2, detail));
    EXPECT_EQ(ids(s->devices), (std::vector<std::string>{"disk0", "disk4", "disk5"}));
    EXPECT_TRUE(device(*s, "disk4")->isVirtual);
    EXPECT_TRUE(device(*s, "disk5")->isVirtual);
    EXPECT_EQ(device(*s, "disk4")->rates, std::nullopt);
    EXPECT_TRUE(s->isTotalComplete);

    system.counters = {{"disk0", {30, 30}}, {"disk4", {700, 700}}, {"disk5", {1800, 800}}};
    s = provider.sample(atSecond(3, detail));
    EXPECT_EQ(device(*s, "disk4")->rates, (sampling::DiskIORates{100, 100}));
    EXPECT_EQ(device(*s, "disk5")->rates, (sampling::DiskIORates{1000, 0}));
    // Only disk0 counts in the total: 10 per second each way, while disk4 and disk5 moved far
    // more.
    EXPECT_EQ(s->total, (sampling::DiskIORates{10, 10}));
    EXPECT_TRUE(s->isTotalComplete);

    // An unreadable or reset virtual device leaves the total complete.
    system.counters = {{"disk0", {40, 40}}, {"disk4", {0, 0}}};
    // disk5 is unreadable and drops out; disk4 reset to zero and stays listed. Neither clears
    // completeness.
    s = provider.sample(atSecond(4, detail));
    EXPECT_EQ(ids(s->devices), (std::vector<std::string>{"disk0", "disk4"}));
    EXPECT_TRUE(s->isTotalComplete);
}

TEST_F(DiskProviderTest, BaselineWithoutDetailKeepsNoCountersOfVirtualDevices) {
    system.devices = {internalDisk("disk0"), diskImage("disk4")};
    system.counters = {{"disk0", {0, 0}}, {"disk4", {0, 0}}};
    // This detail read keeps disk4's counters of 0 s.
    provider.sample(atSecond(0, detail));
    system.counters = {{"disk0", {0, 0}}, {"disk4", {100, 0}}};
    provider.takeBaseline(atSecond(20, Demand::menuBar));
    // Counters from 20 s ago measured over the 1 s since the baseline would be 20 times too high.
    system.counters = {{"disk0", {0, 0}}, {"disk4", {200, 0}}};
    const std::optional<sampling::DisksSample> s = provider.sample(atSecond(21, detail));
    // The menu-bar baseline at 20 s kept nothing for disk4, so it has no rate.
    EXPECT_EQ(device(*s, "disk4")->rates, std::nullopt);
}

TEST_F(DiskProviderTest, DeviceNamesAndKinds) {
    struct Case {
        DiskDeviceDescription description;
        std::string name;
        bool isInternal;
        bool isVirtual;
    };
    // " Media" strips to an empty name that is kept as it is, while a missing media name falls
    // back to the BSD name. The location alone decides isInternal, so a virtual interconnect at an
    // internal location counts as both internal and virtual.
    const Case cases[] = {
        {internalDisk("disk0", "Example SSD Media"), "Example SSD", true, false},
        {internalDisk("disk0", "Example SSD"), "Example SSD", true, false},
        {internalDisk("disk0", "Media"), "Media", true, false},
        {internalDisk("disk0", " Media"), "", true, false},
        {{"disk0", std::nullopt, std::nullopt, std::nullopt}, "disk0", false, false},
        {externalDisk("disk0"), "Stick", false, false},
        {diskImage("disk0"), "disk0", false, true},
        {mapper("disk0"), "disk0", false, true},
        {{"disk0", "Virtual Media", std::string(DiskDescriptionText::virtualInterconnect), "Internal"},
         "Virtual",
         true,
         true},
    };
    for (const Case& c : cases) {
        SystemState state;
        state.devices = {c.description};
        state.counters["disk0"] = {1, 1};
        // A new provider per case, with no flag: the first read lists devices without one.
        DiskProvider reader(std::make_unique<FakeDiskSource>(&state), nullptr);
        // Detail demand, so the virtual cases are listed too.
        const std::optional<sampling::DisksSample> s = reader.sample(at(0, detail));
        SCOPED_TRACE(c.description.mediaName.value_or("(no media name)"));
        ASSERT_EQ(s->devices.size(), 1U);
        EXPECT_EQ(s->devices[0].name, c.name);
        EXPECT_EQ(s->devices[0].interconnect, c.description.interconnect);
        EXPECT_EQ(s->devices[0].isInternal, c.isInternal);
        EXPECT_EQ(s->devices[0].isVirtual, c.isVirtual);
    }
}

TEST_F(DiskProviderTest, InternalDevicesComeFirstThenByNameWithNumbersByValue) {
    system.devices = {externalDisk("disk3"), internalDisk("disk10"), externalDisk("disk11"),
                      internalDisk("disk2"), internalDisk(""),       externalDisk("Disk1")};
    // Every device is readable, so only sorting decides the order.
    for (const auto& d : system.devices)
        system.counters[d.bsdName] = {0, 0};
    const std::optional<sampling::DisksSample> s = provider.sample(at(0));
    // Internal devices come first, and disk2 comes before disk10 because numbers compare by value.
    // The internal device with an empty BSD name is not in the output.
    EXPECT_EQ(ids(s->devices), (std::vector<std::string>{"disk2", "disk10", "Disk1", "disk3", "disk11"}));
}

TEST_F(DiskProviderTest, DevicesAreListedAgainOnlyWhenTheFlagIsRaisedAndKeepTheirCounters) {
    system.devices = {internalDisk("disk0")};
    // disk2 has counters but is not listed, so it is not shown until a listing includes it.
    system.counters = {{"disk0", {0, 0}}, {"disk2", {0, 0}}};
    provider.takeBaseline(atSecond(0));
    EXPECT_EQ(system.listings, 1);

    system.devices = {internalDisk("disk0"), externalDisk("disk2")};
    system.counters = {{"disk0", {10, 0}}, {"disk2", {50, 0}}};
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(1));
    EXPECT_EQ(system.listings, 1);
    EXPECT_EQ(ids(s->devices), std::vector<std::string>{"disk0"});

    flag->raise();
    system.counters = {{"disk0", {20, 0}}, {"disk2", {60, 0}}};
    // The rescan keeps disk0's counters from 1 s. disk2 is new, has no rate and leaves the total
    // incomplete.
    s = provider.sample(atSecond(2));
    EXPECT_EQ(system.listings, 2);
    EXPECT_EQ(ids(s->devices), (std::vector<std::string>{"disk0", "disk2"}));
    EXPECT_EQ(device(*s, "disk0")->rates, (sampling::DiskIORates{10, 0}));  // counters survived the rescan
    EXPECT_EQ(device(*s, "disk2")->rates, std::nullopt);
    EXPECT_FALSE(s->isTotalComplete);
}

TEST_F(DiskProviderTest, FailedDeviceListingLeavesNoDevicesAndNoCompleteTotal) {
    system.devices = {internalDisk("disk0")};
    system.counters = {{"disk0", {0, 0}}};
    provider.takeBaseline(atSecond(0));
    system.listingFails = true;
    flag->raise();
    // The failing listing empties the device list even though counters for disk0 are still
    // readable.
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(1));
    EXPECT_TRUE(s->devices.empty());
    EXPECT_EQ(s->total, sampling::DiskIORates::zero);
    // A total of nothing read is not a measured zero throughput.
    EXPECT_FALSE(s->isTotalComplete);

    // The flag stays raised, so every read lists again until a listing works.
    EXPECT_TRUE(flag->isRaised());
    s = provider.sample(atSecond(2));
    // Three listings: the baseline, the failed one, and this one, since the flag stayed raised.
    EXPECT_EQ(system.listings, 3);
    EXPECT_FALSE(s->isTotalComplete);
    system.listingFails = false;
    s = provider.sample(atSecond(3));
    EXPECT_EQ(system.listings, 4);
    // A working listing lowers the flag.
    EXPECT_FALSE(flag->isRaised());
    EXPECT_EQ(ids(s->devices), std::vector<std::string>{"disk0"});

    // A machine without any device has a complete, zero total.
    system.devices.clear();
    flag->raise();
    s = provider.sample(atSecond(4));
    EXPECT_TRUE(s->devices.empty());
    EXPECT_TRUE(s->isTotalComplete);
}

// Volumes

TEST_F(DiskProviderTest, VolumesRootFirstThenInternalThenByName) {
    system.mounts = {mountAt("/Volumes/Backup 10", "disk5s1"), mountAt("/Volumes/Data", "disk0s2"),
                     mountAt("/Volumes/Backup 2", "disk4s1"), mountAt("/", "disk0s1"),
                     mountAt("/Volumes/archive", "disk6s1")};
    // Descriptions give the name and the internal and removable flags, by mount point.
    system.descriptions = {
        {"/", {"Macintosh HD", true, false}},
        {"/Volumes/Data", {"Data", true, false}},
        {"/Volumes/Backup 2", {"Backup 2", false, true}},
        {"/Volumes/Backup 10", {"Backup 10", false, true}},
        {"/Volumes/archive", {std::nullopt, false, false}},  // no name: the last path component
    };
    const std::optional<sampling::DisksSample> s = provider.sample(at(0));
    // The root comes first, then the internal Data, then archive, Backup 2 and Backup 10; numbers
    // in names compare by value, so 2 comes before 10.
    EXPECT_EQ(names(s->volumes),
              (std::vector<std::string>{"Macintosh HD", "Data", "archive", "Backup 2", "Backup 10"}));
    EXPECT_TRUE(s->volumes[0].isRoot);
    EXPECT_EQ(s->rootVolume(), &s->volumes[0]);
    EXPECT_FALSE(s->volumes[1].isRoot);
    EXPECT_TRUE(s->volumes[3].isRemovable);
    EXPECT_EQ(s->volumes[0].bsdName, "disk0s1");
    EXPECT_EQ(s->volumes[0].fileSystem, "ext4");
}

TEST_F(DiskProviderTest, VolumeFieldsAndFallbacks) {
    // The root reports 1500 bytes free of a 1000-byte total. "/srv/" and "/srv" are separate mount
    // points and separate volumes.
    system.mounts = {mountAt("/", "vda1", "ext4", 1000, 1500), mountAt("/srv/", "vdb", "xfs", 1000, 300),
                     mountAt("/srv", "vdc", "xfs")};
    system.descriptions["/srv/"] = {"", true, true};  // an empty name counts as none
    const std::optional<sampling::DisksSample> s = provider.sample(at(0));
    ASSERT_EQ(s->volumes.size(), 3U);
    const sampling::VolumeSample* root = volume(*s, "/");
    // With no description, the root's name is "/" itself.
    EXPECT_EQ(root->name, "/");
    EXPECT_EQ(root->availableBytes, 1000U);  // never more than the total
    EXPECT_FALSE(root->isInternal);
    EXPECT_FALSE(root->isRemovable);
    // The trailing slash is ignored when the last path component is taken, because the empty
    // description name counts as none.
    EXPECT_EQ(volume(*s, "/srv/")->name, "srv");
    EXPECT_TRUE(volume(*s, "/srv/")->isInternal);
    EXPECT_EQ(volume(*s, "/srv/")->availableBytes, 300U);

    // Two mounts at one mount point give one volume, the first.
    system.mounts.push_back(mountAt("/srv", "vdd", "xfs"));
    // Bumping the stamp forces a rebuild, so the duplicate mount is seen.
    system.mountStamp = 2;
    const std::optional<sampling::DisksSample> again = provider.sample(at(1));
    EXPECT_EQ(again->volumes.size(), 3U);
    EXPECT_EQ(volume(*again, "/srv")->bsdName, "vdc");
}

TEST_F(DiskProviderTest, VolumesRebuildOnTheirTimerAndWhenMountsChange) {
    system.mounts = {mountAt("/", "disk0s1")};
    // The first read lists mounts and asks for one description.
    provider.sample(atSecond(0));
    EXPECT_EQ(system.mountListings, 1);

    // Menu bar only: every 60 s.
    system.mounts[0].availableBytes = 1;
    // At 60 s since the last rebuild nothing is listed; at 61 s it is, so the menu-bar interval
    // must be exceeded, not just reached.
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(60));
    EXPECT_EQ(system.mountListings, 1);
    EXPECT_EQ(s->volumes[0].availableBytes, 40'000'000'000U);  // repeated from the last rebuild
    s = provider.sample(atSecond(61));
    EXPECT_EQ(system.mountListings, 2);
    EXPECT_EQ(s->volumes[0].availableBytes, 1U);
    // Same mount point and same device, so the kept description is used.
    EXPECT_EQ(system.descriptionsAsked, 1);  // the volume's description is kept

    // Detail open: every 10 s.
    provider.sample(atSecond(62, detail));  // opening the detail rebuilds at once
    EXPECT_EQ(system.mountListings, 3);
    // 72 − 62 = 10 s is not enough; at 73 s the volumes rebuild.
    provider.sample(atSecond(72, detail));
    EXPECT_EQ(system.mountListings, 3);
    provider.sample(atSecond(73, detail));
    EXPECT_EQ(system.mountListings, 4);

    // A disk image mounted: rebuilt at the next read.
    system.mounts.push_back(mountAt("/Volumes/Image", "disk9s1"));
    system.mountStamp = 2;
    // The changed stamp rebuilds the volumes only 1 s after the last read.
    s = provider.sample(atSecond(74));
    EXPECT_EQ(system.mountListings, 5);
    EXPECT_EQ(s->volumes.size(), 2U);

    // A vanished mount takes its kept description with it.
    system.mounts.pop_back();
    system.mountStamp = 3;
    provider.sample(atSecond(75));
    system.mounts.push_back(mountAt("/Volumes/Image", "disk9s1"));
    system.mountStamp = 4;
    provider.sample(atSecond(76));
    // Three descriptions asked: "/" at 0 s, the image at 74 s and again at 76 s after it vanished
    // at 75 s.
    EXPECT_EQ(system.descriptionsAsked, 3);
    // The same mount point over another device is another volume.
    system.mounts.back().device = "disk9s2";
    system.mountStamp = 5;
    provider.sample(atSecond(77));
    // The device changed under the same mount point, so a new description is asked.
    EXPECT_EQ(system.descriptionsAsked, 4);
}

// Purgeable space

TEST_F(DiskProviderTest, PurgeableScopeFollowsTheDemand) {
    system.mounts = {mountAt("/", "disk0s1", "apfs"), mountAt("/Volumes/Data", "disk0s2", "apfs"),
                     mountAt("/Volumes/Stick", "disk4s1", "msdos")};
    // The Stick has no entry and would answer 0 if asked.
    system.purgeable = {{"/", 7}, {"/Volumes/Data", 9}};

    // Menu bar only: nobody asks.
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(0));
    EXPECT_TRUE(system.purgeableQueries.empty());
    // No query ran: the apfs volumes read as unknown, while the msdos volume reads 0 without being
    // asked.
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::nullopt);  // never queried
    EXPECT_EQ(volume(*s, "/Volumes/Stick")->purgeableBytes, std::optional<std::uint64_t>(0));

    // Disk space with no volume configured: "/" alone, rebuilt at once.
    s = provider.sample(atSecond(1, diskSpace));
    EXPECT_EQ(system.purgeableQueries, std::vector<std::string>{"/"});
    EXPECT_EQ(provider.purgeableScope(),
              (DiskProvider::PurgeableScope{DiskProvider::PurgeableScope::Kind::volume, "/"}));
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::optional<std::uint64_t>(7));
    EXPECT_EQ(volume(*s, "/Volumes/Data")->purgeableBytes, std::nullopt);

    // Opening the detail switches to every volume and rebuilds at once.
    s = provider.sample(atSecond(2, detail));
    // "/" is not asked again 1 s after its query; Data is asked for the first time, and the Stick
    // is still not asked.
    EXPECT_EQ(system.purgeableQueries, (std::vector<std::string>{"/", "/Volumes/Data"}));
    EXPECT_EQ(volume(*s, "/Volumes/Data")->purgeableBytes, std::optional<std::uint64_t>(9));

    // Going back to no scope does not rebuild by itself.
    const int listings = system.mountListings;
    provider.sample(atSecond(3));
    // No mount listing, so dropping the scope did not rebuild.
    EXPECT_EQ(system.mountListings, listings);
    EXPECT_EQ(provider.purgeableScope().kind, DiskProvider::PurgeableScope::Kind::none);

    // A configured volume is the one asked (its first query, so it goes ahead at once).
    provider.setSpaceVolume("/Volumes/Other");
    system.mounts.push_back(mountAt("/Volumes/Other", "disk0s3", "hfs"));
    // The stamp bump brings the new mount into the volumes, and the rebuild queries the configured
    // volume.
    system.mountStamp = 2;
    provider.sample(atSecond(4, diskSpace));
    EXPECT_EQ(system.purgeableQueries.back(), "/Volumes/Other");
    EXPECT_EQ(system.purgeableQueries.size(), 3U);
}

TEST_F(DiskProviderTest, PurgeableEstimateFollowsTheFreeSpace) {
    constexpr std::uint64_t G = 1'000'000'000;
    system.mounts = {mountAt("/", "disk0s1", "apfs", 500 * G, 20 * G)};
    system.purgeable["/"] = 5 * G;
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(0, diskSpace));
    // The reading is 5 G purgeable with 20 G free.
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::optional<std::uint64_t>(5 * G));

    // 2 G freed since the reading were most likely purged: 3 G are left.
    system.mounts[0].availableBytes = 22 * G;
    s = provider.sample(atSecond(61, diskSpace));
    // The estimate is the reading minus the rise in free space, 5 − (22 − 20) = 3 G, with no new
    // query.
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::optional<std::uint64_t>(3 * G));
    EXPECT_EQ(system.purgeableQueries.size(), 1U);

    // 6 G freed: nothing purgeable is left. The move is over 1 G, but the last query is less
    // than 300 s old.
    system.mounts[0].availableBytes = 26 * G;
    s = provider.sample(atSecond(122, diskSpace));
    // 5 − 6 would be negative; the estimate stops at 0.
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::optional<std::uint64_t>(0));
    EXPECT_EQ(system.purgeableQueries.size(), 1U);
    s = provider.sample(atSecond(299, diskSpace));
    // The volumes rebuild, but only 299 s have passed since the query at 0 s.
    EXPECT_EQ(system.purgeableQueries.size(), 1U);

    // 300 s after the last query a new one runs (at the next rebuild).
    system.purgeable["/"] = 4 * G;
    // At 360 s the 60 s timer rebuilds, the query is over 300 s old and free space moved 6 G, so a
    // query runs and its 4 G is shown as is.
    s = provider.sample(atSecond(360, diskSpace));
    EXPECT_EQ(system.purgeableQueries.size(), 2U);
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::optional<std::uint64_t>(4 * G));
}

TEST_F(DiskProviderTest, PurgeableQueriesAreThrottledAndReadingsExpire) {
    constexpr std::uint64_t G = 1'000'000'000;
    system.mounts = {mountAt("/", "disk0s1", "apfs", 500 * G, 20 * G)};
    system.purgeable["/"] = 5 * G;
    provider.sample(atSecond(0, diskSpace));
    ASSERT_EQ(system.purgeableQueries.size(), 1U);

    // Free space within 1 G of the reading: no new query while the reading is under 1200 s old.
    system.mounts[0].availableBytes = 21 * G;
    // The volumes rebuild every 100 s with free space 1 G from the reading, so no query runs.
    for (int t = 301; t < 1200; t += 100)
        provider.sample(atSecond(t, diskSpace));
    EXPECT_EQ(system.purgeableQueries.size(), 1U);
    // At 1201 s the reading is over 1200 s old, which starts a query without any move.
    std::optional<sampling::DisksSample> s = provider.sample(atSecond(1201, diskSpace));
    EXPECT_EQ(system.purgeableQueries.size(), 2U);

    // A failing query keeps the last reading, shown until it is 1800 s old.
    system.purgeable["/"] = std::nullopt;
    // The query now fails, and free space is 6 G below the reading of 1201 s.
    system.mounts[0].availableBytes = 15 * G;
    s = provider.sample(atSecond(1600, diskSpace));
    EXPECT_EQ(system.purgeableQueries.size(), 3U);
    // The failed query keeps the 5 G of 1201 s; a fall in free space leaves the estimate at the
    // reading.
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::optional<std::uint64_t>(5 * G));
    s = provider.sample(atSecond(3001, diskSpace));  // the reading of 1201 s is 1800 s old
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::optional<std::uint64_t>(5 * G));
    // The volumes rebuild 61 s later, when the reading is over 1800 s old, and the purgeable space
    // reads as unknown.
    s = provider.sample(atSecond(3062, Demand::menuBar));
    EXPECT_EQ(volume(*s, "/")->purgeableBytes, std::nullopt);
}

}  // namespace disk_provider_tests
}  // namespace varnel
