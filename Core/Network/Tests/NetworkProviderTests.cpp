/*
 * Tests how interface byte counters become per-interface and total transfer rates, with a fake
 * source in place of the system. FakeNetwork holds the interfaces, counters, descriptions,
 * addresses and primary names; the fake source reads it through a pointer, so a test edits it
 * between reads. The provider keeps a list of watched interfaces, rebuilt when the shared
 * ChangeFlag is raised, after a read finds an interface gone or stopped, or when the list grows
 * too old. Each read divides counter growth since the last reading by the elapsed time. Two free
 * helpers are also tested: one names an interface's kind from its name, the other prepares an
 * address for display.
 */
#include "Core/Network/NetworkProvider.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace varnel {
namespace network_provider_tests {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = sampling::NetworkInterfaceKind;

constexpr std::uint32_t upAndRunning = InterfaceFlag::up | InterfaceFlag::running | 0x1000;

/// The system a fake source describes; tests change it between reads.
struct FakeNetwork {
    std::vector<InterfaceEntry> interfaces;
    bool listFails = false;
    // Only these indexes fail; other counter reads still succeed.
    std::vector<std::int32_t> unreadable;  ///< indexes whose counter query fails
    std::vector<SystemInterface> system;
    std::vector<InterfaceAddress> addresses;
    // The source's answer for each family; nullopt stands for no primary interface.
    std::optional<std::string> primary4;
    std::optional<std::string> primary6;
    // Counts list reads, which is how tests see when the list was rebuilt.
    int listReads = 0;

    // The reference points into the vector, so a later add can invalidate it.
    InterfaceEntry& add(std::int32_t index, std::string name, std::uint64_t in = 0, std::uint64_t out = 0,
                        std::uint32_t flags = upAndRunning) {
        return interfaces.emplace_back(InterfaceEntry{index, std::move(name), {in, out, flags}});
    }
    void describe(std::string name, Kind kind, std::optional<std::string> displayName = std::nullopt) {
        system.push_back(SystemInterface{std::move(name), std::move(displayName), kind});
    }
    void address(std::string name, AddressFamily family, std::string text) {
        addresses.push_back(InterfaceAddress{std::move(name), family, std::move(text)});
    }
    // The name must be present; the result of find_if is dereferenced without a check.
    InterfaceEntry& operator[](std::string_view name) {
        return *std::find_if(interfaces.begin(), interfaces.end(),
                             [&](const InterfaceEntry& e) { return e.name == name; });
    }
    void set(std::string_view name, std::uint64_t in, std::uint64_t out) {
        (*this)[name].counters.bytesIn = in;
        (*this)[name].counters.bytesOut = out;
    }
    void remove(std::string_view name) {
        std::erase_if(interfaces, [&](const InterfaceEntry& e) { return e.name == name; });
    }
};

class FakeNetworkSource final : public NetworkSource {
public:
    explicit FakeNetworkSource(FakeNetwork* network) : network_(network) {}

    bool readInterfaceList(std::vector<InterfaceEntry>& entries) override {
        ++network_->listReads;
        // Clearing first means a failed read leaves an empty list behind.
        entries.clear();
        if (network_->listFails) return false;
        entries = network_->interfaces;
        return true;
    }
    std::optional<InterfaceCounters> readCounters(std::int32_t index) override {
        // Listed indexes fail even when present; an index that no longer exists fails too, which
        // is how a removed interface looks.
        if (std::ranges::find(network_->unreadable, index) != network_->unreadable.end()) return std::nullopt;
        for (const InterfaceEntry& e : network_->interfaces) {
            if (e.index == index) return e.counters;
        }
        return std::nullopt;
    }
    void readSystemInterfaces(std::vector<SystemInterface>& interfaces) override {
        interfaces = network_->system;
    }
    void readAddresses(std::vector<InterfaceAddress>& addresses) override { addresses = network_->addresses; }
    std::optional<std::string> primaryInterface(AddressFamily family) override {
        // Any family other than IPv4 gets the IPv6 answer.
        return family == AddressFamily::ipv4 ? network_->primary4 : network_->primary6;
    }

private:
    FakeNetwork* network_;
};

SampleContext at(Duration sinceStart) {
    SampleContext c;
    // Date and instant move by the same offset, and readings older than 5 s count as too old.
    c.date = Date(seconds(1'800'000'000)) + sinceStart;
    c.instant = ContinuousInstant(seconds(1000)) + sinceStart;
    c.maxBaselineAge = seconds(5);
    return c;
}

struct NetworkProviderTest : ::testing::Test {
    FakeNetwork net;
    std::shared_ptr<ChangeFlag> flag = std::make_shared<ChangeFlag>();
    // The provider owns its source, but the source points at net, which is declared earlier and so
    // outlives it.
    NetworkProvider provider{std::make_unique<FakeNetworkSource>(&net), flag};

    /// A typical laptop: Ethernet with addresses (primary), Wi-Fi without one, a tunnel with one.
    void laptop() {
        net.add(2, "eth0", 1000, 500);
        net.add(3, "wlan0", 70, 30);
        net.add(4, "tun0", 10, 10);
        net.describe("eth0", Kind::ethernet, "Ethernet");
        net.describe("wlan0", Kind::wifi, "Wi-Fi");
        net.describe("tun0", Kind::tunnel);
        net.address("eth0", AddressFamily::ipv4, "192.0.2.2");
        net.address("tun0", AddressFamily::ipv4, "10.8.0.2");
        net.primary4 = "eth0";
    }

    sampling::NetworkSample read(Duration when) {
        std::optional<sampling::NetworkSample> s = provider.sample(at(when));
        // A missing sample fails the test, and the default sample lets the test keep running.
        EXPECT_TRUE(s);
        return s.value_or(sampling::NetworkSample{});
    }
};

// Returns nullptr when the interface isn't among those shown.
const sampling::NetworkInterfaceSample* find(const sampling::NetworkSample& s, std::string_view id) {
    for (const sampling::NetworkInterfaceSample& i : s.interfaces) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

std::vector<std::string> ids(const sampling::NetworkSample& s) {
    std::vector<std::string> result;
    for (const sampling::NetworkInterfaceSample& i : s.interfaces)
        result.push_back(i.id);
    return result;
}

TEST_F(NetworkProviderTest, FirstSampleHasNoRatesAndAnIncompleteTotal) {
    laptop();
    const sampling::NetworkSample s = read(seconds(0));
    EXPECT_EQ(s.timestamp, at(seconds(0)).date);
    // wlan0 is watched but not shown, having no address.
    EXPECT_EQ(ids(s), (std::vector<std::string>{"eth0", "tun0"}));
    for (const sampling::NetworkInterfaceSample& i : s.interfaces)
        EXPECT_FALSE(i.rates) << i.id;
    EXPECT_FALSE(s.isTotalComplete);
    // With no earlier reading there is nothing to divide, so the total stays zero and is marked
    // incomplete.
    EXPECT_EQ(s.total, sampling::TransferRates::zero);
    EXPECT_EQ(s.isConnected, true);
    EXPECT_EQ(find(s, "eth0")->totalIn, 1000u);
    EXPECT_EQ(find(s, "eth0")->totalOut, 500u);
}

TEST_F(NetworkProviderTest, RatesOverTheElapsedTimeAndOnlyCountedKindsMakeTheTotal) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.set("eth0", 3000, 1500);  // +2000 / +1000 over 2 s
    net.set("wlan0", 470, 230);   // +400 / +200, counted but not shown (no address)
    net.set("tun0", 10'010, 20'010);
    const sampling::NetworkSample s = read(seconds(2));

    EXPECT_TRUE(s.isTotalComplete);
    // eth0 adds 2000/1000 bytes over 2 s and wlan0 400/200, giving 1200 and 600 B/s; tun0's tunnel
    // traffic is left out of the total.
    EXPECT_EQ(s.total, (sampling::TransferRates{1000 + 200, 500 + 100}));
    EXPECT_EQ(find(s, "eth0")->rates, (sampling::TransferRates{1000, 500}));
    // 10000 and 20000 bytes over 2 s.
    EXPECT_EQ(find(s, "tun0")->rates, (sampling::TransferRates{5000, 10'000}));
    EXPECT_EQ(find(s, "wlan0"), nullptr);
    EXPECT_EQ(find(s, "eth0")->displayName, "Ethernet");
    EXPECT_EQ(find(s, "tun0")->displayName, std::nullopt);
    EXPECT_EQ(find(s, "tun0")->kind, Kind::tunnel);
}

TEST_F(NetworkProviderTest, ElapsedTimeIsAtLeastOneMillisecond) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.set("eth0", 1001, 501);
    const sampling::NetworkSample s = read(std::chrono::microseconds(500));
    // One byte each way over 500 µs is divided by 1 ms instead, giving 1000 B/s.
    EXPECT_EQ(find(s, "eth0")->rates, (sampling::TransferRates{1000, 1000}));
}

TEST_F(NetworkProviderTest, CounterGoingBackwardsGivesNoRateAndBecomesTheReference) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.set("eth0", 500, 600);
    sampling::NetworkSample s = read(seconds(1));
    // 500 is below the baseline's 1000.
    EXPECT_FALSE(find(s, "eth0")->rates);
    EXPECT_FALSE(s.isTotalComplete);
    EXPECT_EQ(find(s, "eth0")->totalIn, 500u);

    net.set("eth0", 800, 700);
    s = read(seconds(2));
    // Growth from the backwards reading (500, 600) to (800, 700) over 1 s.
    EXPECT_EQ(find(s, "eth0")->rates, (sampling::TransferRates{300, 100}));
    EXPECT_TRUE(s.isTotalComplete);

    // Only the sent counter going back is enough too.
    net.set("eth0", 900, 10);
    EXPECT_FALSE(find(read(seconds(3)), "eth0")->rates);
}

TEST_F(NetworkProviderTest, NeedsBaselineUntilAReadingAndWhenItIsOlderThanAllowed) {
    laptop();
    EXPECT_TRUE(provider.needsBaseline(at(seconds(0))));
    provider.takeBaseline(at(seconds(0)));
    EXPECT_FALSE(provider.needsBaseline(at(seconds(5))));  // exactly maxBaselineAge old: usable
    EXPECT_TRUE(provider.needsBaseline(at(seconds(5) + milliseconds(1))));
    read(seconds(10));
    // The read at 10 s counts as a reading, so the window is fresh again.
    EXPECT_FALSE(provider.needsBaseline(at(seconds(11))));
}

TEST_F(NetworkProviderTest, ListIsRebuiltOnTheFlagAndAtLeastEvery300Seconds) {
    laptop();
    read(seconds(0));
    EXPECT_EQ(net.listReads, 1);
    EXPECT_FALSE(flag->isRaised());
    read(seconds(300));  // exactly the interval: not yet
    EXPECT_EQ(net.listReads, 1);
    // Only strictly more than 300 s since the last build triggers a rebuild.
    read(seconds(300) + milliseconds(1));
    EXPECT_EQ(net.listReads, 2);
    flag->raise();
    read(seconds(301));
    EXPECT_EQ(net.listReads, 3);
    // The rebuild lowers the flag it answered.
    EXPECT_FALSE(flag->isRaised());
}

TEST_F(NetworkProviderTest, InterfaceThatAppearsIsShownAndGetsItsRateAtItsSecondReading) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.add(7, "eth1", 100, 100);
    net.describe("eth1", Kind::ethernet, "Ethernet");
    net.address("eth1", AddressFamily::ipv4, "198.51.100.7");
    flag->raise();
    sampling::NetworkSample s = read(seconds(1));
    ASSERT_TRUE(find(s, "eth1"));
    // A new interface has no earlier reading, so its first sample has no rate.
    EXPECT_FALSE(find(s, "eth1")->rates);
    EXPECT_TRUE(find(s, "eth0")->rates);  // counters survive the rebuild
    // eth1 is of a counted kind and has no rate yet, so the total misses its traffic.
    EXPECT_FALSE(s.isTotalComplete);

    net.set("eth1", 300, 100);
    s = read(seconds(2));
    // 300 − 100 bytes in and none out over 1 s.
    EXPECT_EQ(find(s, "eth1")->rates, (sampling::TransferRates{200, 0}));
    EXPECT_TRUE(s.isTotalComplete);
}

TEST_F(NetworkProviderTest, InterfaceThatDisappearsIsLeftOutAndTheListIsRebuiltAtTheNextRead) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.remove("tun0");
    sampling::NetworkSample s = read(seconds(1));
    // tun0's counters can no longer be read once it is gone, so it is left out.
    EXPECT_EQ(ids(s), (std::vector<std::string>{"eth0"}));
    EXPECT_TRUE(s.isTotalComplete);  // the tunnel was never counted
    // The provider raised the flag itself, so the next read rebuilds the list.
    EXPECT_TRUE(flag->isRaised());

    read(seconds(2));
    EXPECT_EQ(net.listReads, 2);
    // wlan0 is watched though never shown.
    EXPECT_EQ(provider.tracked().size(), 2u);  // eth0 and wlan0
}

TEST_F(NetworkProviderTest, InterfaceReadAfterAFailedReadingHasNoRateInsteadOfADoubledOne) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.set("eth0", 2000, 500);
    // Index 2 is eth0.
    net.unreadable = {2};
    sampling::NetworkSample s = read(seconds(1));
    EXPECT_FALSE(find(s, "eth0"));
    EXPECT_FALSE(s.isTotalComplete);  // eth0's traffic is missing from it

    // The rebuild keeps eth0 (the list still shows it); its counters moved by 2000 over two
    // seconds, which must not be reported as 2000 B/s over the last second alone.
    net.unreadable.clear();
    net.set("eth0", 3000, 500);
    s = read(seconds(2));
    // The last good reading is 2 s old, so the 1000-byte growth since then isn't shown as a
    // one-second rate.
    EXPECT_FALSE(find(s, "eth0")->rates);
    EXPECT_FALSE(s.isTotalComplete);
    net.set("eth0", 3500, 500);
    // The reading at 2 s became the reference: 500 bytes over 1 s.
    EXPECT_EQ(find(read(seconds(3)), "eth0")->rates, (sampling::TransferRates{500, 0}));
}

TEST_F(NetworkProviderTest, InterfaceNoLongerRunningIsLeftOutAndDroppedAtTheRebuild) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    // Up without running, as with no carrier.
    net["eth0"].counters.flags = InterfaceFlag::up;
    sampling::NetworkSample s = read(seconds(1));
    EXPECT_FALSE(find(s, "eth0"));
    EXPECT_FALSE(s.isTotalComplete);
    EXPECT_TRUE(flag->isRaised());
    s = read(seconds(2));
    EXPECT_FALSE(find(s, "eth0"));
    // eth0 is no longer watched after the rebuild, so no counted interface is missing.
    EXPECT_TRUE(s.isTotalComplete);  // no longer watched
    EXPECT_FALSE(flag->isRaised());
}

TEST_F(NetworkProviderTest, InterfaceMadeAgainUnderAnOldNameStartsWithoutCounters) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.remove("eth0");
    // Under index 9, eth0 is not matched to the reading from index 2.
    net.add(9, "eth0", 5000, 5000);  // new index, counters from another device
    flag->raise();
    const sampling::NetworkSample s = read(seconds(1));
    EXPECT_FALSE(find(s, "eth0")->rates);
}

TEST_F(NetworkProviderTest, OnlyUpRunningNonLoopbackInterfacesOfACountedKindOrWithAnAddressAreWatched) {
    net.add(1, "lo", 0, 0, InterfaceFlag::up | InterfaceFlag::running | InterfaceFlag::loopback);
    net.add(2, "eth0", 0, 0, InterfaceFlag::up);  // no carrier
    net.add(3, "ifb0");                           // other kind, no address
    net.add(4, "veth1");                          // other kind with an address
    net.add(5, "wlan0");                          // counted, no address
    net.add(6, "pdp_ip0");                        // not described: cellular by its name
    net.add(7, "utun3");                          // not described: tunnel by its name
    net.describe("eth0", Kind::ethernet, "Ethernet");
    net.describe("ifb0", Kind::other);
    net.describe("veth1", Kind::other);
    net.describe("wlan0", Kind::wifi, "Wi-Fi");
    net.address("lo", AddressFamily::ipv4, "127.0.0.1");
    net.address("eth0", AddressFamily::ipv4, "192.0.2.2");
    net.address("veth1", AddressFamily::ipv4, "10.0.0.1");
    net.address("utun3", AddressFamily::ipv6, "fd00::3");
    read(seconds(0));

    std::vector<std::pair<std::string, Kind>> watched;
    for (const NetworkProvider::Tracked& t : provider.tracked())
        watched.emplace_back(t.name, t.kind);
    // lo is left out as loopback despite its address, eth0 for not running, ifb0 as other with no
    // address. pdp_ip0 and wlan0 are counted kinds, kept without addresses. utun3 and veth1 are
    // kept for their addresses. Counted kinds come first, each group by name.
    EXPECT_EQ(watched, (std::vector<std::pair<std::string, Kind>>{
                           {"pdp_ip0", Kind::cellular},
                           {"wlan0", Kind::wifi},
                           {"utun3", Kind::tunnel},
                           {"veth1", Kind::other},
                       }));
}

TEST_F(NetworkProviderTest, DisplayOrderIsPrimaryThenCountedKindsThenTheRestEachByName) {
    for (const auto& [index, name] : std::vector<std::pair<int, std::string>>{
             {1, "tun10"}, {2, "en10"}, {3, "tun2"}, {4, "en2"}, {5, "wwan0"}, {6, "br0"}, {7, "wlan0"}}) {
        net.add(index, name);
        net.address(name, AddressFamily::ipv4, "10.0.0." + std::to_string(index));
    }
    net.describe("en10", Kind::ethernet);
    net.describe("en2", Kind::ethernet);
    net.describe("wwan0", Kind::cellular);
    net.describe("wlan0", Kind::wifi);
    net.describe("br0", Kind::bridge);
    net.describe("tun2", Kind::tunnel);
    net.describe("tun10", Kind::tunnel);
    net.primary4 = "tun10";
    const sampling::NetworkSample s = read(seconds(0));
    // Primary first, even though it is a tunnel. Counted kinds follow: en2 before en10, so digits
    // compare by value, not as text. Then bridge and tunnel.
    EXPECT_EQ(ids(s), (std::vector<std::string>{"tun10", "en2", "en10", "wlan0", "wwan0", "br0", "tun2"}));
    ASSERT_TRUE(s.primary());
    EXPECT_EQ(s.primary()->id, "tun10");
    // Exactly one interface is marked primary.
    EXPECT_EQ(std::ranges::count_if(s.interfaces, [](const auto& i) { return i.isPrimary; }), 1);
}

TEST_F(NetworkProviderTest, AddressesDropLinkLocalIPv6AndScopes) {
    net.add(2, "eth0");
    net.describe("eth0", Kind::ethernet);
    net.address("eth0", AddressFamily::ipv6, "fe80::1%eth0");
    net.address("eth0", AddressFamily::ipv4, "192.0.2.2");
    net.address("eth0", AddressFamily::ipv6, "FE80::2%eth0");
    net.address("eth0", AddressFamily::ipv6, "fd00::2");
    net.address("eth0", AddressFamily::ipv4, "192.0.2.3");
    net.address("eth0", AddressFamily::ipv6, "ff02::1%eth0");
    net.address("eth1", AddressFamily::ipv4, "198.51.100.1");  // not this interface
    const sampling::NetworkSample s = read(seconds(0));
    ASSERT_EQ(s.interfaces.size(), 1u);
    EXPECT_EQ(s.interfaces[0].ipv4Addresses, (std::vector<std::string>{"192.0.2.2", "192.0.2.3"}));
    // fe80 addresses are dropped in any case; others lose their scope suffix and keep their order
    // within the family. eth1's address belongs to an interface that isn't there.
    EXPECT_EQ(s.interfaces[0].ipv6Addresses, (std::vector<std::string>{"fd00::2", "ff02::1"}));
}

TEST_F(NetworkProviderTest, ConnectedByAnIPv4OrElseAnIPv6PrimaryInterface) {
    struct Case {
        std::optional<std::string> primary4;
        std::optional<std::string> primary6;
        bool connected;
        bool eth0Primary;
    };
    for (const Case& c : {Case{"eth0", "eth0", true, true}, Case{std::nullopt, "eth0", true, false},
                          Case{std::nullopt, std::nullopt, false, false}}) {
        FakeNetwork network;
        network.add(2, "eth0");
        network.describe("eth0", Kind::ethernet);
        network.address("eth0", AddressFamily::ipv4, "192.0.2.2");
        network.primary4 = c.primary4;
        network.primary6 = c.primary6;
        NetworkProvider reader(std::make_unique<FakeNetworkSource>(&network), std::make_shared<ChangeFlag>());
        const std::optional<sampling::NetworkSample> s = reader.sample(at(seconds(0)));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->isConnected, c.connected);
        EXPECT_EQ(s->interfaces.at(0).isPrimary, c.eth0Primary);
        EXPECT_EQ(reader.primaryInterface(), c.primary4);
    }
}

TEST_F(NetworkProviderTest, UnreadableInterfaceListGivesAnIncompleteTotalUntilTheNextRebuild) {
    laptop();
    provider.takeBaseline(at(seconds(0)));
    net.listFails = true;
    flag->raise();
    sampling::NetworkSample s = read(seconds(1));
    // The raised flag made the failing list read happen at once.
    EXPECT_EQ(net.listReads, 2);
    EXPECT_TRUE(s.interfaces.empty());
    // An incomplete total tells missing data apart from a quiet network.
    EXPECT_FALSE(s.isTotalComplete);  // no interface read is not the same as no traffic
    EXPECT_EQ(s.total, sampling::TransferRates::zero);
    // The failed rebuild still lowers the flag.
    EXPECT_FALSE(flag->isRaised());

    // The list is not asked again at every read: only at the next change or after the retry
    // interval, well before the periodic rescan.
    net.listFails = false;
    s = read(seconds(2));
    EXPECT_EQ(net.listReads, 2);
    EXPECT_TRUE(s.interfaces.empty());
    EXPECT_FALSE(s.isTotalComplete);
    // Exactly listRetryInterval after the failure at 1 s is not yet enough.
    s = read(seconds(1) + NetworkProvider::listRetryInterval);
    EXPECT_EQ(net.listReads, 2);
    s = read(seconds(1) + NetworkProvider::listRetryInterval + milliseconds(1));
    // Just past the retry interval, the list is read again and succeeds.
    EXPECT_EQ(net.listReads, 3);
    EXPECT_EQ(ids(s), (std::vector<std::string>{"eth0", "tun0"}));
    // Once read, the list waits for the full rescan interval again.
    read(seconds(30));
    // 30 s is well within 300 s of the successful rebuild.
    EXPECT_EQ(net.listReads, 3);

    // A change notification after a failed list rebuilds at once.
    net.listFails = true;
    flag->raise();
    read(seconds(302));
    // The raised flag forces a read even while failures are being retried.
    EXPECT_EQ(net.listReads, 4);
    net.listFails = false;
    flag->raise();
    s = read(seconds(303));
    // The flag again rebuilds at once after the failure at 302 s.
    EXPECT_EQ(net.listReads, 5);
    EXPECT_EQ(ids(s), (std::vector<std::string>{"eth0", "tun0"}));
}

TEST_F(NetworkProviderTest, NoWatchedInterfaceGivesACompleteZeroTotal) {
    net.add(1, "lo", 0, 0, InterfaceFlag::up | InterfaceFlag::running | InterfaceFlag::loopback);
    const sampling::NetworkSample s = read(seconds(0));
    EXPECT_TRUE(s.interfaces.empty());
    // With nothing watched, no traffic is missing, so the zero total counts as complete.
    EXPECT_TRUE(s.isTotalComplete);
    EXPECT_EQ(s.total, sampling::TransferRates::zero);
    EXPECT_EQ(s.isConnected, false);
}

TEST(NetworkProviderHelpersTests, KindOfAnInterfaceTheSystemDoesNotDescribe) {
    for (const auto& [name, kind] :
         std::vector<std::pair<std::string_view, Kind>>{{"utun3", Kind::tunnel},
                                                        {"ipsec0", Kind::tunnel},
                                                        {"ppp0", Kind::tunnel},
                                                        {"bridge0", Kind::bridge},
                                                        {"pdp_ip0", Kind::cellular},
                                                        {"eth0", Kind::other},
                                                        {"tun", Kind::other},
                                                        {"", Kind::other}}) {
        // Bare "tun" and "eth0" don't match a name rule and fall back to other.
        EXPECT_EQ(interfaceKindFromName(name), kind) << name;
    }
}

TEST(NetworkProviderHelpersTests, AddressTextAsShown) {
    using F = AddressFamily;
    struct Case {
        std::string_view text;
        F family;
        std::optional<std::string_view> shown;
    };
    for (const Case& c :
         {Case{"192.0.2.1", F::ipv4, "192.0.2.1"}, Case{"fe80::1%eth0", F::ipv6, std::nullopt},
          Case{"Fe80::1", F::ipv6, std::nullopt}, Case{"fE80::1", F::ipv6, std::nullopt},
          Case{"fe8", F::ipv6, "fe8"}, Case{"fe81::1", F::ipv6, "fe81::1"},
          Case{"fd00::1%eth0", F::ipv6, "fd00::1"}, Case{"%eth0", F::ipv6, ""}}) {
        // fe80 in any letter case is dropped, while "fe8" and fe81 are kept. Other addresses lose
        // everything from the scope sign on.
        EXPECT_EQ(displayedAddress(c.text, c.family), c.shown) << c.text;
    }
}

}  // namespace network_provider_tests
}  // namespace varnel
