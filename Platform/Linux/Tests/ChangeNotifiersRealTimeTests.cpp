// The change notifiers and the network change monitor against the real kernel, in network
// namespaces the tests make. Bounds are one-sided and generous.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Linux/LinuxChangeNotifiers.h"
#include "Platform/Linux/NetworkChangeMonitor.h"
#include "Platform/Linux/Tests/Support/NetworkNamespace.h"
#include "Platform/Linux/UeventNotifier.h"

namespace varnel {
namespace change_notifiers_real_time_tests {

using namespace std::chrono_literals;
using test::inFreshNetworkNamespace;
using test::shell;

constexpr auto generous = 10s;

template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + generous;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Waits until the executor has run every job posted before, and one more cycle, so that a
// descriptor that was readable before the call has been handled.
void settle(Executor& executor) {
    for (int round = 0; round < 2; ++round) {
        std::binary_semaphore done(0);
        executor.post([&done] { done.release(); });
        ASSERT_TRUE(done.try_acquire_for(generous));
    }
}

#define SKIP_WITHOUT_NAMESPACE(entered) \
    if (!(entered)) GTEST_SKIP() << "cannot make a network namespace here"

// Sends the uevent `fields` ("ACTION@DEVPATH", then "KEY=VALUE", each ended by a zero byte) into
// the calling thread's network namespace. Through the kernel, it reaches the listeners as the
// kernel's own event: the kernel passes on a uevent that a process with the namespace's admin
// right sends it. Otherwise it goes straight to the listeners' group, as any sender's would.
bool sendUevent(std::string_view fields, bool throughKernel) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return false;
    std::string datagram;
    if (throughKernel) {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_HDRLEN + fields.size());
        header.nlmsg_type = NLMSG_MIN_TYPE;
        header.nlmsg_flags = NLM_F_REQUEST;
        datagram.assign(reinterpret_cast<const char*>(&header), sizeof header);
        datagram.resize(NLMSG_HDRLEN);
    }
    datagram.append(fields);
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    to.nl_groups = throughKernel ? 0 : 1;
    const bool sent = sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to) == static_cast<ssize_t>(datagram.size());
    close(fd);
    return sent;
}

TEST(ChangeNotifiersRealTime, TheNetworkFlagRisesAtLinkAddressAndRouteChanges) {
    const bool entered = inFreshNetworkNamespace([] {
        SystemChangesQueue queue;
        auto notifiers = std::make_unique<LinuxChangeNotifiers>(queue);
        ASSERT_TRUE(notifiers->receivesNetworkReports());
        ASSERT_TRUE(notifiers->receivesDeviceEvents());
        const auto network = notifiers->network();
        const auto links = notifiers->networkLinks();
        EXPECT_TRUE(network->take()) << "raised from the start";
        EXPECT_FALSE(network->take());
        EXPECT_TRUE(links->take());

        for (const char* command : {
                 "ip link add v0 type veth peer name v1",
                 "ip link set v1 up",
                 "ip addr add 10.9.0.1/24 dev v1",
                 "ip -6 addr add 2001:db8::1/64 dev v1 nodad",
                 "ip route add default via 10.9.0.2 dev v1",
                 "ip route del default",
                 "ip link del v0",
             }) {
            ASSERT_TRUE(shell(command)) << command;
            EXPECT_TRUE(eventually([&] { return network->isRaised() && links->isRaised(); })) << command;
            network->take();
            links->take();
        }

        // Once the notifiers are gone, nothing raises the flag any more.
        notifiers.reset();
        network->take();
        ASSERT_TRUE(shell("ip link add v2 type veth peer name v3"));
        settle(queue);
        EXPECT_FALSE(network->isRaised());
    });
    SKIP_WITHOUT_NAMESPACE(entered);
}

/// In a child with a mount namespace of its own: what the mounts flag did at a mount and an
/// unmount there, one fact a line.
std::string observeMounts() {
    std::string report;
    char folder[] = "/tmp/varnel-mounts-XXXXXX";
    if (mkdtemp(folder) == nullptr) return "no folder\n";
    {
        SystemChangesQueue queue;
        LinuxChangeNotifiers notifiers(queue);
        const auto mounts = notifiers.mounts();
        report += std::string("listening=") + (notifiers.receivesMountChanges() ? "yes" : "no") + "\n";
        mounts->take();
        std::this_thread::sleep_for(100ms);
        report += std::string("raised while nothing changed=") + (mounts->isRaised() ? "yes" : "no") + "\n";
        const bool mounted = mount("tmpfs", folder, "tmpfs", 0, nullptr) == 0;
        report += std::string("raised at the mount=") +
                  (mounted && eventually([&] { return mounts->isRaised(); }) ? "yes" : "no") + "\n";
        mounts->take();
        std::this_thread::sleep_for(100ms);
        report += std::string("raised again without a change=") + (mounts->isRaised() ? "yes" : "no") + "\n";
        const bool unmounted = mounted && umount(folder) == 0;
        report += std::string("raised at the unmount=") +
                  (unmounted && eventually([&] { return mounts->isRaised(); }) ? "yes" : "no") + "\n";
    }
    rmdir(folder);
    return report;
}

TEST(ChangeNotifiersRealTime, TheMountsFlagRisesAtEachChangeOfTheMountTable) {
    constexpr int cannotIsolate = 77;
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(cannotIsolate);
        const std::string report = observeMounts();
        const bool written =
            write(channel[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    std::string report;
    char chunk[1024];
    for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannotIsolate) GTEST_SKIP() << "cannot make a mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report,
              "listening=yes\n"
              "raised while nothing changed=no\n"
              "raised at the mount=yes\n"
              "raised again without a change=no\n"
              "raised at the unmount=yes\n");
}

TEST(ChangeNotifiersRealTime, DeviceEventsOfAWatchedSubsystemRaiseItsFlag) {
    // Block devices and power supplies cannot be made here without touching the machine; the
    // network devices of a namespace send their uevents into that namespace.
    const bool entered = inFreshNetworkNamespace([] {
        SystemChangesQueue queue;
        const auto devices = std::make_shared<ChangeFlag>();
        UeventNotifier notifier({SubsystemFlag{"net", devices}}, queue);
        ASSERT_TRUE(notifier.isListening());
        devices->take();
        ASSERT_TRUE(shell("ip link add v0 type veth peer name v1"));
        EXPECT_TRUE(eventually([&] { return devices->isRaised(); }));
    });
    SKIP_WITHOUT_NAMESPACE(entered);
}

TEST(ChangeNotifiersRealTime, DiskAndBatteryFlagsRiseAtTheKernelsEventsOfTheirSubsystem) {
    using namespace std::string_view_literals;
    const bool entered = inFreshNetworkNamespace([] {
        SystemChangesQueue queue;
        LinuxChangeNotifiers notifiers(queue);
        ASSERT_TRUE(notifiers.receivesDeviceEvents());
        const auto disks = notifiers.disks();
        const auto battery = notifiers.battery();
        struct Case {
            std::string_view event;
            bool throughKernel;
            bool disks;
            bool battery;
        };
        const Case cases[] = {
            {"add@/devices/virtual/block/vzt0\0ACTION=add\0DEVPATH=/devices/virtual/block/vzt0\0"
             "SUBSYSTEM=block\0DEVNAME=vzt0\0DEVTYPE=disk\0"sv,
             true, true, false},
            {"change@/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0ACTION=change\0"
             "DEVPATH=/devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0\0SUBSYSTEM=power_supply\0"
             "POWER_SUPPLY_NAME=BAT0\0POWER_SUPPLY_STATUS=Discharging\0"sv,
             true, false, true},
            {"add@/devices/virtual/net/vzt1\0ACTION=add\0DEVPATH=/devices/virtual/net/vzt1\0"
             "SUBSYSTEM=net\0"sv,
             true, false, false},
            // Another process may send to the kernel's group; only the kernel's events count.
            {"add@/devices/virtual/block/vzt2\0ACTION=add\0SUBSYSTEM=block\0"sv, false, false, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.event.substr(0, c.event.find('\0')));
            disks->take();
            battery->take();
            if (!sendUevent(c.event, c.throughKernel)) {
                ADD_FAILURE() << "could not send the event: " << std::strerror(errno);
                continue;
            }
            if (c.disks) {
                EXPECT_TRUE(eventually([&] { return disks->isRaised(); }));
            }
            if (c.battery) {
                EXPECT_TRUE(eventually([&] { return battery->isRaised(); }));
            }
            settle(queue);
            EXPECT_EQ(disks->take(), c.disks);
            EXPECT_EQ(battery->take(), c.battery);
        }
    });
    SKIP_WITHOUT_NAMESPACE(entered);
}

TEST(ChangeNotifiersRealTime, TheMonitorCallsOnTheMainExecutorOnlyWhenTheGlobalStateChanges) {
    const bool entered = inFreshNetworkNamespace([] {
        ASSERT_TRUE(
            shell("ip link set lo up && ip link add v0 type veth peer name v1 && ip link set v0 up && "
                  "ip link set v1 up && ip addr add 10.9.0.1/24 dev v0 && ip addr add 10.8.0.1/24 dev v1 "
                  "&& ip -6 addr add 2001:db8::1/64 dev v0 nodad"));
        SystemChangesQueue queue;
        SerialQueue main("test-main");
        std::atomic<int> calls{0};
        std::atomic<bool> offMain{false};
        auto monitor = std::make_unique<NetworkChangeMonitor>(
            main,
            [&] {
                if (!main.isCurrent()) offMain = true;
                ++calls;
            },
            queue);
        ASSERT_TRUE(monitor->isListening());

        struct Step {
            const char* command;
            int calls;
        };
        const Step steps[] = {
            {"ip addr add 10.8.0.2/24 dev v1", 0},                       // no default route yet
            {"ip route add default via 10.9.0.2 dev v0", 1},             // IPv4 gets a primary interface
            {"ip addr add 10.8.0.3/24 dev v1", 0},                       // not the primary interface
            {"ip -6 route add default via 2001:db8::2 dev v0", 1},       // IPv6 gets one
            {"ip addr add 10.9.0.7/24 dev v0", 1},                       // a new address of the primary one
            {"ip addr del 10.8.0.3/24 dev v1", 0},                       // one gone elsewhere
            {"ip addr del 10.9.0.7/24 dev v0", 1},                       // one gone from the primary one
            {"ip route add default via 10.8.0.9 dev v1 metric 500", 0},  // a worse default route
            {"ip route del default via 10.9.0.2 dev v0", 1},             // the worse one takes over
            {"ip link add v2 type veth peer name v3", 0},                // another link
            {"ip -6 route del default", 1},                              // IPv6 loses its primary
        };
        for (const auto& step : steps) {
            const int before = calls;
            ASSERT_TRUE(shell(step.command)) << step.command;
            settle(queue);
            settle(main);
            EXPECT_EQ(calls - before, step.calls) << step.command;
        }
        EXPECT_FALSE(offMain) << "onChange ran off the main executor";

        // A call posted while the main executor is busy is dropped when the monitor goes first.
        std::binary_semaphore blocked(0);
        std::binary_semaphore release(0);
        main.post([&] {
            blocked.release();
            release.acquire();
        });
        ASSERT_TRUE(blocked.try_acquire_for(generous));
        const int before = calls;
        ASSERT_TRUE(shell("ip route add default via 10.9.0.2 dev v0"));
        settle(queue);
        monitor.reset();
        release.release();
        settle(main);
        ASSERT_TRUE(shell("ip route del default via 10.9.0.2 dev v0"));
        settle(queue);
        settle(main);
        EXPECT_EQ(calls, before);
    });
    SKIP_WITHOUT_NAMESPACE(entered);
}

TEST(ChangeNotifiersRealTime, TheStateIsReadAgainAfterADumpWasLeftUnfinished) {
    const bool entered = inFreshNetworkNamespace([] {
        // Enough addresses that one dump answer spans many datagrams.
        std::string commands =
            "ip link set lo up && ip link add v0 type veth peer name v1 && ip link set v0 up && "
            "ip link set v1 up && ip -batch - <<EOF\n";
        for (int i = 0; i < 3000; ++i)
            commands += "addr add 10.7." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1) +
                        "/32 dev v0\n";
        ASSERT_TRUE(shell(commands + "EOF\nip route add default dev v0"));
        auto requests = NetlinkSocket::requesting();
        ASSERT_TRUE(requests);

        // A dump left with datagrams still to come, as one given up on (interrupted by a change
        // or timed out) leaves it.
        struct {
            nlmsghdr header;
            rtgenmsg body;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETADDR;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = 999;
        request.body.rtgen_family = AF_UNSPEC;
        ASSERT_EQ(send(requests->descriptor(), &request, sizeof request, 0),
                  static_cast<ssize_t>(sizeof request));
        char first[4096];
        ASSERT_GT(recv(requests->descriptor(), first, sizeof first, 0), 0);

        const auto state = NetworkChangeMonitor::readState(*requests);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->ipv4.addresses.size(), 3000u);
        EXPECT_TRUE(requests->dump(RTM_GETADDR));
    });
    SKIP_WITHOUT_NAMESPACE(entered);
}

}  // namespace change_notifiers_real_time_tests
}  // namespace varnel
