#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "Core/Network/NetworkProvider.h"
#include "Foundation/SerialQueue.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/LinuxChangeNotifiers.h"
#include "Platform/Linux/LinuxNetworkSource.h"

namespace varnel {
namespace linux_network_namespace_real_time_tests {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// Exit status of the child when the machine cannot make a private network namespace.
constexpr int cannotIsolate = 77;

bool run(const char* command) { return std::system(command) == 0; }

/// Waits (at most 5 s) until interface `name` is up and running: the kernel reports a new link's
/// operational state a moment after it comes up.
bool waitUntilRunning(LinuxNetworkSource& source, const char* name) {
    const unsigned index = if_nametoindex(name);
    const auto end = ContinuousClock::now() + seconds(5);
    while (index != 0 && ContinuousClock::now() < end) {
        const std::optional<InterfaceCounters> c = source.readCounters(static_cast<std::int32_t>(index));
        if (c && (c->flags & InterfaceFlag::running) != 0) return true;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

/// Sends `count` UDP datagrams of `size` bytes from 10.9.0.1 to 10.9.0.3, a neighbour that exists
/// only as a permanent entry, so every frame leaves through va and arrives at its peer vb.
bool sendThroughVeth(int count, std::size_t size) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "10.9.0.1", &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    inet_pton(AF_INET, "10.9.0.3", &to.sin_addr);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0;
    const std::string payload(size, 'x');
    for (int i = 0; ok && i < count; ++i)
        ok = sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
             static_cast<ssize_t>(payload.size());
    close(fd);
    return ok;
}

const sampling::NetworkInterfaceSample* find(const sampling::NetworkSample& s, std::string_view id) {
    for (const sampling::NetworkInterfaceSample& i : s.interfaces) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

std::string yes(bool value) { return value ? "yes" : "no"; }

/// Runs in a child process inside a network and mount namespace of its own: a veth pair va/vb, a
/// default route through va, traffic sent over it, then a second pair that comes and goes. Returns
/// what it saw, one fact per line.
std::string observeInNamespace() {
    std::string report;
    const auto fact = [&](std::string_view name, const std::string& value) {
        report.append(name).append("=").append(value).append("\n");
    };
    auto flag = std::make_shared<ChangeFlag>();
    auto owned = std::make_unique<LinuxNetworkSource>("/");
    LinuxNetworkSource& source = *owned;
    NetworkProvider provider(std::move(owned), flag);
    if (!waitUntilRunning(source, "va")) return "va not running\n";

    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.maxBaselineAge = seconds(5);
    provider.takeBaseline(c);
    const auto index = static_cast<std::int32_t>(if_nametoindex("va"));
    const std::uint64_t outBefore = source.readCounters(index).value_or(InterfaceCounters{}).bytesOut;
    fact("sent", yes(sendThroughVeth(20, 1000)));
    // The frames are counted as they leave; allow the kernel a moment all the same.
    for (int i = 0;
         i < 200 && source.readCounters(index).value_or(InterfaceCounters{}).bytesOut < outBefore + 20'000;
         ++i)
        std::this_thread::sleep_for(milliseconds(10));

    c.instant += seconds(1);
    sampling::NetworkSample s = provider.sample(c).value_or(sampling::NetworkSample{});
    const sampling::NetworkInterfaceSample* va = find(s, "va");
    fact("connected", yes(s.isConnected == true));
    fact("va listed", yes(va != nullptr));
    if (va != nullptr) {
        fact("va kind", std::string(toString(va->kind)));
        fact("va primary", yes(va->isPrimary));
        fact("va ipv4", va->ipv4Addresses.empty() ? "" : va->ipv4Addresses.front());
        fact("va ipv6 count", std::to_string(va->ipv6Addresses.size()));
        fact("va sent at least 20000 B/s", yes(va->rates && va->rates->outBytesPerSecond >= 20'000));
        fact("va total out moved", yes(va->totalOut >= outBefore + 20'000));
    }
    fact("vb listed", yes(find(s, "vb") != nullptr));
    fact("total", std::to_string(s.total.outBytesPerSecond));
    fact("total complete", yes(s.isTotalComplete));

    // A pair that appears: shown after the notifier's flag, without a rate at first.
    if (!run("ip link add vc type veth peer name vd && ip link set vd up && ip link set vc up && "
             "ip addr add 10.10.0.1/24 dev vc") ||
        !waitUntilRunning(source, "vc"))
        return report + "vc not made\n";
    flag->raise();
    c.instant += seconds(1);
    s = provider.sample(c).value_or(sampling::NetworkSample{});
    fact("vc appeared", yes(find(s, "vc") != nullptr));
    fact("vc first rate", yes(find(s, "vc") != nullptr && find(s, "vc")->rates.has_value()));

    // ... and disappears: left out at once, and the list is rebuilt at the following read.
    run("ip link del vc");
    c.instant += seconds(1);
    s = provider.sample(c).value_or(sampling::NetworkSample{});
    fact("vc after removal", yes(find(s, "vc") != nullptr));
    fact("rebuild asked", yes(flag->isRaised()));
    c.instant += seconds(1);
    s = provider.sample(c).value_or(sampling::NetworkSample{});
    fact("tracked after rebuild", std::to_string(provider.tracked().size()));

    // Without a default route the machine is not connected.
    run("ip route del default");
    flag->raise();
    c.instant += seconds(1);
    s = provider.sample(c).value_or(sampling::NetworkSample{});
    fact("connected without default", yes(s.isConnected == true));
    fact("va primary without default", yes(find(s, "va") != nullptr && find(s, "va")->isPrimary));
    return report;
}

/// A byte counter the kernel keeps for interface `name` (rx_bytes or tx_bytes); 0 when unreadable.
std::uint64_t kernelByteCounter(const char* name, const char* counter) {
    const std::optional<std::string> text =
        readTrimmedAttribute(std::string("/sys/class/net/") + name + "/statistics/" + counter);
    return text ? std::strtoull(text->c_str(), nullptr, 10) : 0;
}

/// Sends 8 MiB through va between a baseline and a read, and compares the bytes the reader counted
/// for va with what the kernel's own counters of va moved over the same window.
std::string observeTransfer() {
    auto owned = std::make_unique<LinuxNetworkSource>("/");
    LinuxNetworkSource& source = *owned;
    NetworkProvider provider(std::move(owned), std::make_shared<ChangeFlag>());
    if (!waitUntilRunning(source, "va")) return "va not running\n";

    constexpr int datagrams = 8192;
    constexpr std::size_t datagramSize = 1024;  // 8 MiB in all, headers aside
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.maxBaselineAge = seconds(5);
    const std::uint64_t inBefore = kernelByteCounter("va", "rx_bytes");
    const std::uint64_t outBefore = kernelByteCounter("va", "tx_bytes");
    provider.takeBaseline(c);
    const bool sent = sendThroughVeth(datagrams, datagramSize);
    c.instant += seconds(1);  // the rates are then the bytes of the window
    const sampling::NetworkSample s = provider.sample(c).value_or(sampling::NetworkSample{});
    const std::uint64_t kernelIn = kernelByteCounter("va", "rx_bytes") - inBefore;
    const std::uint64_t kernelOut = kernelByteCounter("va", "tx_bytes") - outBefore;

    const sampling::NetworkInterfaceSample* va = find(s, "va");
    const double readerIn = va && va->rates ? va->rates->inBytesPerSecond : -1;
    const double readerOut = va && va->rates ? va->rates->outBytesPerSecond : -1;
    // Within 1 % of the transfer: a stray neighbour or router message may fall between the reads.
    const double tolerance = 0.01 * static_cast<double>(kernelOut);
    std::string report;
    report += "sent=" + yes(sent) + "\n";
    report += "kernel counted the transfer=" + yes(kernelOut >= datagrams * datagramSize) + "\n";
    report +=
        "out within 1%=" + yes(std::abs(readerOut - static_cast<double>(kernelOut)) <= tolerance) + "\n";
    report += "in within 1%=" + yes(std::abs(readerIn - static_cast<double>(kernelIn)) <= tolerance) + "\n";
    report += "figures: reader out " + std::to_string(readerOut) + " in " + std::to_string(readerIn) +
              ", kernel out " + std::to_string(kernelOut) + " in " + std::to_string(kernelIn) + "\n";
    return report;
}

/// Runs `observe` in a child process inside a network and mount namespace of its own, with a veth
/// pair va/vb, va holding 10.9.0.1/24, a default route through va and a permanent neighbour
/// 10.9.0.3 behind it. Returns what `observe` reported, or nullopt when this machine cannot make
/// such a namespace (it needs root and ip).
std::optional<std::string> reportFromNamespace(std::string (*observe)()) {
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed\n";
    const pid_t child = fork();
    if (child < 0) return "fork failed\n";
    if (child == 0) {
        close(channel[0]);
        // A network namespace of its own, and a sysfs that shows its interfaces.
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
            _exit(cannotIsolate);
        if (!run("ip link set lo up && ip link add va type veth peer name vb && ip link set vb up && "
                 "ip link set va up && ip addr add 10.9.0.1/24 dev va && "
                 "ip route add default via 10.9.0.254 dev va onlink && "
                 "ip neigh add 10.9.0.3 lladdr 02:00:00:00:00:03 dev va nud permanent"))
            _exit(cannotIsolate);
        const std::string report = observe();
        const bool written =
            write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    std::string report;
    char chunk[4096];
    for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return report + "child did not exit\n";
    if (WEXITSTATUS(status) == cannotIsolate) return std::nullopt;
    if (WEXITSTATUS(status) != 0) return report + "child failed\n";
    return report;
}

/// Renames va after the list was read and gives its name to a new interface: the counters read
/// for va's index must still be va's (now vz-old), not those of the new interface under its name.
/// With `notifiers`, the source learns of link changes from their flag (once it is raised) instead
/// of a subscription of its own.
std::string observeRename(bool notifiers) {
    std::optional<SerialQueue> queue;
    std::optional<LinuxChangeNotifiers> changes;
    if (notifiers) {
        queue.emplace("vz-changes");
        changes.emplace(*queue);
        if (!changes->receivesNetworkReports()) return "no network reports\n";
    }
    const std::shared_ptr<ChangeFlag> linkFlag = changes ? changes->networkLinks() : nullptr;
    LinuxNetworkSource source("/", linkFlag);
    std::vector<InterfaceEntry> entries;
    if (!source.readInterfaceList(entries)) return "list failed\n";
    const auto va =
        std::find_if(entries.begin(), entries.end(), [](const InterfaceEntry& e) { return e.name == "va"; });
    if (va == entries.end()) return "no va\n";
    const std::int32_t index = va->index;
    // Bytes out of va, so that it differs from a new interface.
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(0x0A09'0003);  // 10.9.0.3
    const std::string datagram(1000, 'x');
    for (int i = 0; i < 20; ++i)
        sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(udp);
    std::optional<InterfaceCounters> steady;
    source.readCountersOf(std::span(&index, 1), std::span(&steady, 1));

    if (!run("ip link set va down && ip link set va name vz-old && "
             "ip link add va type veth peer name vz-peer && ip link set va up && ip link set vz-peer up"))
        return "rename failed\n";
    // The notifier's thread raises the flag once it has read the kernel's reports.
    for (int wait = 0; linkFlag && !linkFlag->isRaised() && wait < 500; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::optional<InterfaceCounters> counters;
    source.readCountersOf(std::span(&index, 1), std::span(&counters, 1));
    const std::optional<InterfaceCounters> exact = source.readCounters(index);
    std::string report;
    report += std::string("steady read=") + (steady && steady->bytesOut >= 20000 ? "yes" : "no") + "\n";
    report +=
        std::string("after rename the index's own=") +
        (counters && exact && counters->bytesOut == exact->bytesOut && exact->bytesOut >= 20000 ? "yes"
                                                                                                : "no") +
        "\n";
    return report;
}

TEST(LinuxNetworkNamespaceRealTimeTests, CountersFollowTheIndexWhenItsNamePassesToAnotherInterface) {
    for (const bool notifiers : {false, true}) {
        const std::optional<std::string> observed = reportFromNamespace(
            notifiers ? +[] { return observeRename(true); } : +[] { return observeRename(false); });
        if (!observed) GTEST_SKIP() << "no private network namespace here (needs root and ip)";
        EXPECT_EQ(*observed, "steady read=yes\nafter rename the index's own=yes\n") << notifiers;
    }
}

TEST(LinuxNetworkNamespaceRealTimeTests, VethPairInAPrivateNamespace) {
    const std::optional<std::string> observed = reportFromNamespace(observeInNamespace);
    if (!observed) GTEST_SKIP() << "no private network namespace here (needs root and ip)";
    const std::string& report = *observed;

    EXPECT_EQ(report,
              "sent=yes\n"
              "connected=yes\n"
              "va listed=yes\n"
              "va kind=other\n"  // a virtual Ethernet link is not counted in the total
              "va primary=yes\n"
              "va ipv4=10.9.0.1\n"
              "va ipv6 count=0\n"  // only its link-local address, which is not shown
              "va sent at least 20000 B/s=yes\n"
              "va total out moved=yes\n"
              "vb listed=no\n"  // no address, not a counted kind
              "total=0.000000\n"
              "total complete=yes\n"
              "vc appeared=yes\n"
              "vc first rate=no\n"
              "vc after removal=no\n"
              "rebuild asked=yes\n"
              "tracked after rebuild=1\n"
              "connected without default=no\n"
              "va primary without default=no\n");
}

TEST(LinuxNetworkNamespaceRealTimeTests, CountedBytesOfATransferMatchTheKernelsCounters) {
    const std::optional<std::string> observed = reportFromNamespace(observeTransfer);
    if (!observed) GTEST_SKIP() << "no private network namespace here (needs root and ip)";
    const std::size_t figures = observed->find("figures: ");
    const std::string facts = observed->substr(0, figures);
    EXPECT_EQ(facts,
              "sent=yes\n"
              "kernel counted the transfer=yes\n"
              "out within 1%=yes\n"
              "in within 1%=yes\n")
        << *observed;
}

}  // namespace linux_network_namespace_real_time_tests
}  // namespace varnel
