#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "Core/Network/NetworkProcessProvider.h"
#include "Core/Network/NetworkTrafficMonitor.h"
#include "Platform/Linux/LinuxNetworkFlowSource.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace network_traffic_reader_benchmarks {

using namespace std::chrono_literals;

void report(benchmark::State& state, std::uint64_t allocations, double items) {
    state.counters["allocs_per_op"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["items"] = items;
}

/// One read of every TCP connection of this machine's namespace, as each refresh of the traffic
/// monitor makes it: the count of TCP opens, then the known connections asked for one by one, or
/// where one may have opened since (and every 30th read), a dump of them all.
void BM_ReadSockets(benchmark::State& state) {
    LinuxNetworkFlowSource source;
    if (!source.open()) {
        state.SkipWithError("no TCP socket diagnostics");
        return;
    }
    std::vector<SocketCounters> sockets;
    source.readSockets(sockets);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.readSockets(sockets));
    }
    report(state, bench::allocationCount() - before, static_cast<double>(sockets.size()));
}

/// The worst holder lookup: a socket no process holds, so every file link of every process is read.
void BM_FindOwnersFullScan(benchmark::State& state) {
    LinuxNetworkFlowSource source;
    const std::uint64_t nobody = ~std::uint64_t{0};
    std::map<std::uint64_t, SocketOwner> owners;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        owners.clear();
        source.findOwners(std::span(&nobody, 1), owners, ContinuousInstant::max());
    }
    report(state, bench::allocationCount() - before, 0);
}

/// A query of a running monitor in the steady state (connections known, so no holder lookup
/// unless one appeared): the hop to the monitor's queue, one read and the ledger's take.
void BM_MonitorQuery(benchmark::State& state) {
    std::unique_ptr<NetworkTrafficMonitor> monitor =
        NetworkTrafficMonitor::make(std::make_unique<LinuxNetworkFlowSource>());
    if (!monitor) {
        state.SkipWithError("no TCP socket diagnostics");
        return;
    }
    monitor->query(10s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(monitor->query(10s));
    }
}

/// 100 TCP connections over 127.0.0.1 held by this process: 200 open sockets besides the
/// machine's own. Closed at the end of the benchmark.
class OpenSockets {
public:
    OpenSockets() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 128) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener >= 0) ::close(listener);
            return;
        }
        for (int i = 0; i < 100; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0) break;
            fds_.push_back(client);
            if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
            const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (server < 0) break;
            fds_.push_back(server);
            char byte = 1;
            if (::send(client, &byte, 1, 0) != 1 || ::recv(server, &byte, 1, 0) != 1) break;
        }
        ::close(listener);
    }
    ~OpenSockets() {
        for (const int fd : fds_)
            ::close(fd);
    }
    bool complete() const { return fds_.size() == 200; }
    std::vector<std::uint64_t> inodes() const {
        std::vector<std::uint64_t> inodes;
        for (const int fd : fds_) {
            struct stat file {};
            if (::fstat(fd, &file) == 0) inodes.push_back(file.st_ino);
        }
        return inodes;
    }

private:
    std::vector<int> fds_;
};

/// One refresh of a running monitor with 200 sockets of this process open besides the machine's
/// own (all known after the first query, so no holder lookup): the hop to the monitor's queue,
/// the read of every connection, the ledger's update and take. `items` is the sockets read.
void BM_RefreshWith200Sockets(benchmark::State& state) {
    const OpenSockets open;
    std::unique_ptr<NetworkTrafficMonitor> monitor =
        NetworkTrafficMonitor::make(std::make_unique<LinuxNetworkFlowSource>());
    if (!open.complete() || !monitor) {
        state.SkipWithError("cannot open 200 sockets, or no TCP socket diagnostics");
        return;
    }
    monitor->query(10s);
    monitor->query(10s);
    for (auto _ : state) {
        benchmark::DoNotOptimize(monitor->query(10s));
    }
    LinuxNetworkFlowSource source;
    std::vector<SocketCounters> sockets;
    if (source.open()) source.readSockets(sockets);
    state.counters["items"] = static_cast<double>(sockets.size());
}

/// Loopback TCP connections of this process, both ends held: opened, and the oldest replaced by
/// new ones, on demand. Closed at the end.
class Connections {
public:
    Connections() {
        // Room for a thousand and more descriptors.
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_.sin_family = AF_INET;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address_;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0 ||
            ::listen(listener_, 128) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length) != 0) {
            failed_ = true;
        }
    }
    ~Connections() {
        for (const auto& [client, server] : open_) {
            ::close(client);
            ::close(server);
        }
        if (listener_ >= 0) ::close(listener_);
    }
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    /// Opens `count` more connections, each with one byte moved; false on failure.
    bool open(int count) {
        for (int i = 0; i < count && !failed_; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client < 0 ||
                ::connect(client, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
                if (client >= 0) ::close(client);
                failed_ = true;
                break;
            }
            const int server = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (server < 0) {
                ::close(client);
                failed_ = true;
                break;
            }
            open_.emplace_back(client, server);
            char byte = 1;
            if (::send(client, &byte, 1, 0) != 1 || ::recv(server, &byte, 1, 0) != 1) failed_ = true;
        }
        return !failed_;
    }
    /// Closes the `count` oldest connections and opens as many new ones. The closes reset the
    /// connections: passes back to back would otherwise leave tens of thousands of TIME_WAIT
    /// sockets behind, which every dump walks (at 2 s a pass they would be a few hundred).
    bool replace(int count) {
        for (int i = 0; i < count && !open_.empty(); ++i) {
            const linger reset{.l_onoff = 1, .l_linger = 0};
            ::setsockopt(open_.front().first, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(open_.front().first);
            ::close(open_.front().second);
            open_.pop_front();
        }
        return open(count);
    }

    /// The socket inodes of the `count` newest connections, both ends.
    std::vector<std::uint64_t> newestInodes(std::size_t count) const {
        std::vector<std::uint64_t> inodes;
        for (std::size_t i = open_.size() - std::min(count, open_.size()); i < open_.size(); ++i) {
            for (const int fd : {open_[i].first, open_[i].second}) {
                struct stat file {};
                if (::fstat(fd, &file) == 0) inodes.push_back(file.st_ino);
            }
        }
        return inodes;
    }

private:
    int listener_ = -1;
    sockaddr_in address_{};
    std::deque<std::pair<int, int>> open_;
    bool failed_ = false;
};

/// A query of a running monitor (the hop to its queue, the read of every connection, the holder
/// lookup of new ones, the ledger's update and take) with 500 open loopback connections of this
/// process (1,000 sockets) besides the machine's own: steady (`new_per_pass` 0: every connection
/// known, no lookup) and with that many connections replaced by new ones before each query (the
/// replacing is not timed; the new descriptors take the numbers of the closed ones, so the fd
/// folders look unchanged and the lookup reads the links of the processes holding sockets until
/// every new one is found).
void BM_TrafficQueryWith500Connections(benchmark::State& state) {
    const int newPerPass = static_cast<int>(state.range(0));
    Connections connections;
    std::unique_ptr<NetworkTrafficMonitor> monitor =
        NetworkTrafficMonitor::make(std::make_unique<LinuxNetworkFlowSource>());
    if (!connections.open(500) || !monitor) {
        state.SkipWithError("cannot open 500 connections, or no TCP socket diagnostics");
        return;
    }
    monitor->query(10s);
    monitor->query(10s);
    std::uint64_t allocations = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        if (newPerPass > 0) {
            state.PauseTiming();
            if (!connections.replace(newPerPass)) {
                state.SkipWithError("cannot open new connections");
                break;
            }
            state.ResumeTiming();
        }
        const std::uint64_t before = bench::allocationCount();
        std::optional<NetworkTrafficSource::TrafficByProcess> traffic = monitor->query(10s);
        allocations += bench::allocationCount() - before;
        listed = traffic ? traffic->size() : 0;
        benchmark::DoNotOptimize(traffic);
    }
    LinuxNetworkFlowSource source;
    std::vector<SocketCounters> sockets;
    if (source.open()) source.readSockets(sockets);
    report(state, allocations, static_cast<double>(sockets.size()));
    state.counters["processes"] = static_cast<double>(listed);
}

/// The lookup of the holders of 200 new sockets in a refresh on the monitor's queue, before the
/// answer: with the socket map kept from the previous lookup (only processes whose fd folder
/// changed are read again), and cold (a new source, which reads every process's links).
void holderLookupOf200Sockets(benchmark::State& state, bool cold) {
    const OpenSockets open;
    if (!open.complete()) {
        state.SkipWithError("cannot open 200 sockets");
        return;
    }
    const std::vector<std::uint64_t> inodes = open.inodes();
    std::optional<LinuxNetworkFlowSource> source(std::in_place);
    std::map<std::uint64_t, SocketOwner> owners;
    for (auto _ : state) {
        if (cold) source.emplace();
        owners.clear();
        source->findOwners(inodes, owners, ContinuousInstant::max());
    }
    state.counters["items"] = static_cast<double>(owners.size());
}
void BM_HolderLookupOf200Sockets(benchmark::State& state) { holderLookupOf200Sockets(state, false); }
void BM_HolderLookupOf200SocketsCold(benchmark::State& state) { holderLookupOf200Sockets(state, true); }

/// The holder lookup alone, with the socket map kept between lookups, of the 100 sockets of 50
/// connections that replaced the 50 oldest of this process's 500 (the replacing is not timed): the
/// new descriptors take the closed ones' numbers, so no fd folder shows a change.
void BM_HolderLookupOfReplacedConnections(benchmark::State& state) {
    Connections connections;
    if (!connections.open(500)) {
        state.SkipWithError("cannot open 500 connections");
        return;
    }
    LinuxNetworkFlowSource source;
    std::map<std::uint64_t, SocketOwner> owners;
    source.findOwners(connections.newestInodes(1000), owners, ContinuousInstant::max());
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!connections.replace(50)) {
            state.SkipWithError("cannot open new connections");
            break;
        }
        const std::vector<std::uint64_t> inodes = connections.newestInodes(50);
        owners.clear();
        state.ResumeTiming();
        source.findOwners(inodes, owners, ContinuousInstant::max());
        found = owners.size();
    }
    state.counters["items"] = static_cast<double>(found);
}

/// Building a sample from 300 processes in 100 names: grouping, ranking and the top 8 rows. The
/// source hands over a map made before the timed part, so only the reader's own work is counted.
class ManyProcesses final : public NetworkTrafficSource {
public:
    static TrafficByProcess traffic() {
        TrafficByProcess traffic;
        for (std::int32_t pid = 1; pid <= 300; ++pid) {
            traffic[pid] = {"process name " + std::to_string(pid % 100),
                            static_cast<std::uint64_t>(pid) * 1000, static_cast<std::uint64_t>(pid) * 10};
        }
        return traffic;
    }
    std::optional<TrafficByProcess> query(Duration) override { return std::move(next); }
    void stop() override {}

    TrafficByProcess next;
};

void BM_TrafficSample(benchmark::State& state) {
    ManyProcesses* source = nullptr;
    NetworkProcessProvider reader([&source] {
        auto made = std::make_unique<ManyProcesses>();
        source = made.get();
        return made;
    });
    reader.setMinimumInterval(0s);
    SampleContext context;
    context.maxBaselineAge = 1h;
    reader.takeBaseline(context);
    context.instant += 2s;
    source->next = ManyProcesses::traffic();
    reader.sample(context);
    std::uint64_t allocations = 0;
    std::uint64_t extraAllocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        source->next = ManyProcesses::traffic();
        context.instant += 2s;
        state.ResumeTiming();
        const std::uint64_t before = bench::allocationCount();
        std::optional<sampling::NetworkProcessSample> sample = reader.sample(context);
        const std::uint64_t made = bench::allocationCount() - before;
        allocations += made;
        // The returned sample's own storage: its list, and each name too long to sit in its string.
        std::uint64_t own = sample && !sample->top.empty() ? 1 : 0;
        if (sample) {
            for (const sampling::NetworkProcessUsage& row : sample->top)
                own += row.name.size() > 15;
        }
        extraAllocations += made > own ? made - own : 0;
        benchmark::DoNotOptimize(sample);
        state.PauseTiming();
        sample.reset();
        state.ResumeTiming();
    }
    report(state, allocations, 300);
    state.counters["extra_allocs_per_op"] =
        benchmark::Counter(static_cast<double>(extraAllocations), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ReadSockets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindOwnersFullScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonitorQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshWith200Sockets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficQueryWith500Connections)
    ->ArgName("new_per_pass")
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HolderLookupOf200Sockets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HolderLookupOf200SocketsCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HolderLookupOfReplacedConnections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficSample)->Unit(benchmark::kMicrosecond);

}  // namespace network_traffic_reader_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
