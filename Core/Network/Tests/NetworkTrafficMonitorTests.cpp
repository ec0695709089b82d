#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Network/NetworkTrafficMonitor.h"

namespace varnel {
namespace network_traffic_monitor_tests {

using namespace std::chrono_literals;
using Traffic = NetworkTrafficLedger::Traffic;
using TrafficByProcess = NetworkTrafficLedger::TrafficByProcess;

/// Long enough for any answered query on a loaded machine; answered queries return at once.
constexpr Duration patient = 30s;

/// The system a fake flow source shows, shared between the test and the monitor's queue.
struct FakeSystem {
    std::mutex mutex;
    std::condition_variable changed;
    bool canOpen = true;
    bool readable = true;
    bool blocked = false;        // readSockets holds up its answer while set
    bool reading = false;        // readSockets is held up
    bool ownersBlocked = false;  // findOwners holds up its answer while set
    bool lookingUp = false;      // findOwners is held up
    std::vector<SocketCounters> sockets;
    std::map<std::uint64_t, SocketOwner> owners;  // by inode
    std::vector<SocketCounters> ends;             // handed out, then forgotten, by the next readEnded
    int opens = 0;
    int reads = 0;
    int closes = 0;
    std::vector<std::vector<std::uint64_t>> ownerLookups;
    std::set<std::uint64_t> unreached;  // inodes a lookup does not reach before its deadline
    ContinuousInstant lookupDeadline{};
    pid_t queueThread = 0;

    void set(std::vector<SocketCounters> now) {
        const std::lock_guard lock(mutex);
        sockets = std::move(now);
    }
    /// Sets one of the hold-up flags (`blocked`, `ownersBlocked`).
    void hold(bool FakeSystem::*flag, bool value) {
        {
            const std::lock_guard lock(mutex);
            this->*flag = value;
        }
        changed.notify_all();
    }
    /// Waits until a call is held up (`reading`, `lookingUp`).
    void waitUntil(bool FakeSystem::*flag) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return this->*flag; });
    }
    /// Holder lookups run after a query's answer: waits until `count` of them have finished.
    void waitForLookups(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ownerLookups.size() >= count; });
    }
};

class FakeFlowSource final : public NetworkFlowSource {
public:
    explicit FakeFlowSource(std::shared_ptr<FakeSystem> system) : system_(std::move(system)) {}

    bool open() override {
        const std::lock_guard lock(system_->mutex);
        ++system_->opens;
        return system_->canOpen;
    }
    bool readSockets(std::vector<SocketCounters>& sockets) override {
        std::unique_lock lock(system_->mutex);
        system_->queueThread = static_cast<pid_t>(::syscall(SYS_gettid));
        ++system_->reads;
        // What the system shows at the start of the read, whatever changes while it is held up.
        sockets = system_->sockets;
        const bool readable = system_->readable;
        system_->reading = true;
        system_->changed.notify_all();
        system_->changed.wait(lock, [this] { return !system_->blocked; });
        system_->reading = false;
        return readable;
    }
    bool readEnded(std::vector<SocketCounters>& ended) override {
        const std::lock_guard lock(system_->mutex);
        ended = std::exchange(system_->ends, {});
        return true;
    }
    bool findOwners(std::span<const std::uint64_t> inodes, std::map<std::uint64_t, SocketOwner>& owners,
                    ContinuousInstant deadline) override {
        std::unique_lock lock(system_->mutex);
        system_->lookingUp = true;
        system_->changed.notify_all();
        system_->changed.wait(lock, [this] { return !system_->ownersBlocked; });
        system_->lookingUp = false;
        system_->ownerLookups.emplace_back(inodes.begin(), inodes.end());
        system_->lookupDeadline = deadline;
        system_->changed.notify_all();
        // A cut lookup finds only the inodes it reached before its deadline.
        bool complete = true;
        for (const std::uint64_t inode : inodes) {
            if (system_->unreached.contains(inode)) {
                complete = false;
                continue;
            }
            if (const auto owner = system_->owners.find(inode); owner != system_->owners.end()) {
                owners.insert(*owner);
            }
        }
        return complete;
    }
    void close() override {
        const std::lock_guard lock(system_->mutex);
        ++system_->closes;
    }

private:
    std::shared_ptr<FakeSystem> system_;
};

class NetworkTrafficMonitorTests : public ::testing::Test {
protected:
    void SetUp() override {
        system_->owners = {{100, {10, "curl"}}, {101, {10, "curl"}}, {200, {20, "ssh"}}};
        monitor_ = NetworkTrafficMonitor::make(std::make_unique<FakeFlowSource>(system_));
        ASSERT_TRUE(monitor_);
    }

    std::shared_ptr<FakeSystem> system_ = std::make_shared<FakeSystem>();
    std::unique_ptr<NetworkTrafficMonitor> monitor_;
};

TEST(NetworkTrafficMonitorMakeTests, NoMonitorWhenTheSourceCannotOpen) {
    auto system = std::make_shared<FakeSystem>();
    system->canOpen = false;
    EXPECT_EQ(NetworkTrafficMonitor::make(std::make_unique<FakeFlowSource>(system)), nullptr);
    EXPECT_EQ(system->opens, 1);
    EXPECT_EQ(system->closes, 0);
    EXPECT_EQ(NetworkTrafficMonitor::make(nullptr), nullptr);
}

TEST_F(NetworkTrafficMonitorTests, AttributesConnectionsToTheirHoldersLeavingOutLoopbackAndUnheldSockets) {
    system_->set({
        {1, 100, 5000, 700, false},
        {2, 101, 1000, 300, false},
        {3, 200, 40, 0, false},
        {4, 200, 9999, 9999, true},   // loopback
        {5, 0, 8888, 8888, false},    // no process holds it
        {6, 300, 7777, 7777, false},  // holder not found
    });
    // What the connections moved before the first read is nobody's.
    EXPECT_EQ(monitor_->query(patient), TrafficByProcess{});
    {
        const std::lock_guard lock(system_->mutex);
        system_->owners[300] = {30, "late"};  // too late: an unfound holder is not looked up again
    }

    system_->set({
        {1, 100, 6000, 1700, false},
        {2, 101, 1500, 300, false},
        {3, 200, 40, 0, false},
        {4, 200, 10'000, 10'000, false},
        {5, 0, 9000, 9000, false},
        {6, 300, 8000, 8000, false},
        {7, 200, 10, 20, false},  // new: counted from its start in the window that saw it
    });
    EXPECT_EQ(monitor_->query(patient),
              (TrafficByProcess{{10, Traffic{"curl", 1500, 1000}}, {20, Traffic{"ssh", 10, 20}}}));

    system_->set({{1, 100, 6000, 1700, false}, {7, 200, 15, 20, false}});
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{20, Traffic{"ssh", 5, 0}}}));

    // Holders are looked up for new connections only, and an unfound one is not looked up again.
    EXPECT_EQ(system_->ownerLookups,
              (std::vector<std::vector<std::uint64_t>>{{100, 101, 200, 200, 300}, {200}}));
}

TEST_F(NetworkTrafficMonitorTests, AHolderFoundAfterTheLookupDeadlineTakesOnlyTheBytesOfLaterWindows) {
    system_->set({{1, 100, 100, 0, false}});
    monitor_->query(patient);
    system_->set({{1, 100, 300, 0, false}, {2, 200, 50, 0, false}});
    {
        const std::lock_guard lock(system_->mutex);
        system_->unreached = {200};
    }
    const ContinuousInstant asked = ContinuousClock::now();
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{10, Traffic{"curl", 200, 0}}}))
        << "ssh's 50 bytes stay unattributed in this window";
    const ContinuousInstant answered = ContinuousClock::now();
    EXPECT_GE(system_->lookupDeadline, asked + patient * 3 / 4);
    EXPECT_LE(system_->lookupDeadline, answered + patient * 3 / 4) << "room is left for the answer";

    {
        const std::lock_guard lock(system_->mutex);
        system_->unreached.clear();
    }
    system_->set({{1, 100, 300, 0, false}, {2, 200, 80, 0, false}});
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{20, Traffic{"ssh", 30, 0}}}))
        << "looked up again, and never carried into the next window";
    EXPECT_EQ(system_->ownerLookups, (std::vector<std::vector<std::uint64_t>>{{100}, {200}, {200}}));
}

TEST_F(NetworkTrafficMonitorTests, AConnectionThatEndedBetweenQueriesIsCountedUnderItsHolder) {
    system_->set({{1, 100, 100, 100, false}, {2, 200, 0, 0, false}});
    monitor_->query(patient);
    system_->set({{1, 100, 400, 100, false}, {2, 200, 50, 0, false}});
    system_->hold(&FakeSystem::blocked, true);
    // A query that times out still lets the late refresh record the counters.
    EXPECT_EQ(monitor_->query(1ms), std::nullopt);
    system_->waitUntil(&FakeSystem::reading);
    system_->set({{2, 200, 80, 0, false}});  // connection 1 ended after the late refresh read it
    system_->hold(&FakeSystem::blocked, false);
    EXPECT_EQ(monitor_->query(patient),
              (TrafficByProcess{{10, Traffic{"curl", 300, 0}}, {20, Traffic{"ssh", 80, 0}}}));
    EXPECT_EQ(monitor_->query(patient), TrafficByProcess{});
}

TEST_F(NetworkTrafficMonitorTests, AnEndedConnectionsFinalBytesGoToItsHolderWhenTheSystemReportsThem) {
    system_->set({{1, 100, 100, 100, false}, {2, 200, 0, 0, false}, {3, 0, 0, 0, false}});
    monitor_->query(patient);
    system_->set({{1, 100, 400, 100, false}, {2, 200, 50, 0, false}, {3, 0, 0, 0, false}});
    EXPECT_EQ(monitor_->query(patient),
              (TrafficByProcess{{10, Traffic{"curl", 300, 0}}, {20, Traffic{"ssh", 50, 0}}}));

    // curl's connection ends before the read and its end is reported with it; ssh's ends before
    // the read too, but its end comes only with the next one. An end of a connection with no
    // known holder, and one of a connection never seen, count for nobody.
    {
        const std::lock_guard lock(system_->mutex);
        system_->sockets = {};
        system_->ends = {{1, 0, 1000, 150, false}, {3, 0, 70, 70, false}, {9, 0, 80, 80, false}};
    }
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{10, Traffic{"curl", 600, 50}}}));
    {
        const std::lock_guard lock(system_->mutex);
        system_->ends = {{2, 0, 90, 0, false}, {1, 0, 1000, 150, false}};
    }
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{20, Traffic{"ssh", 40, 0}}}))
        << "a late end still counts; a repeated one adds nothing";

    // A connection new in a read that ended by the read's end: counted once its holder is found.
    {
        const std::lock_guard lock(system_->mutex);
        system_->sockets = {{4, 101, 10, 0, false}};
        system_->ends = {{4, 0, 500, 5, false}};
    }
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{10, Traffic{"curl", 500, 5}}}));
    system_->set({});
    EXPECT_EQ(monitor_->query(patient), TrafficByProcess{});
}

TEST_F(NetworkTrafficMonitorTests, AFailedReadIsNotAnAnswerAndLosesNothing) {
    system_->set({{1, 100, 100, 0, false}});
    monitor_->query(patient);
    system_->set({{1, 100, 300, 0, false}});
    {
        const std::lock_guard lock(system_->mutex);
        system_->readable = false;
    }
    EXPECT_EQ(monitor_->query(patient), std::nullopt);
    {
        const std::lock_guard lock(system_->mutex);
        system_->readable = true;
    }
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{10, Traffic{"curl", 200, 0}}}));
}

TEST_F(NetworkTrafficMonitorTests, StopClosesTheSourceAndLaterQueriesAnswerEmptyWithoutReading) {
    system_->set({{1, 100, 100, 0, false}});
    monitor_->query(patient);
    system_->set({{1, 100, 900, 0, false}});
    monitor_->stop();
    EXPECT_EQ(system_->closes, 1);
    const int reads = system_->reads;
    EXPECT_EQ(monitor_->query(patient), TrafficByProcess{});
    EXPECT_EQ(system_->reads, reads);
    monitor_->stop();
    monitor_.reset();
    EXPECT_EQ(system_->closes, 1) << "closed once";
}

TEST_F(NetworkTrafficMonitorTests, DestroyingAMonitorClosesItsSource) {
    monitor_.reset();
    EXPECT_EQ(system_->closes, 1);
}

TEST_F(NetworkTrafficMonitorTests, ReadsOnItsOwnNamedThread) {
    EXPECT_EQ(NetworkTrafficMonitor::queueLabel, "com.ostrand.VarnelZuvuz.network-processes");
    monitor_->query(patient);
    const pid_t thread = system_->queueThread;
    EXPECT_NE(thread, static_cast<pid_t>(::syscall(SYS_gettid)));
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, NetworkTrafficMonitor::threadName);
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, 0);
    const int threadNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(threadNice, std::min(processNice + NetworkTrafficMonitor::niceness, 19));
}

/// Waits until `done` holds, for at most `patient`.
template <typename Condition>
bool eventually(Condition done) {
    const ContinuousInstant until = ContinuousClock::now() + patient;
    while (!done()) {
        if (ContinuousClock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(NetworkTrafficMonitorTests, AQueryTakesTheBytesOfAReadAheadWithoutReadingItself) {
    monitor_->setFreshFor(patient);
    system_->set({{1, 100, 100, 0, false}});
    monitor_->query(patient);
    system_->set({{1, 100, 300, 0, false}, {2, 200, 50, 0, false}});
    monitor_->readAhead(ContinuousClock::now(), 1h, patient);
    EXPECT_TRUE(monitor_->readsAhead());
    ASSERT_TRUE(eventually([&] { return monitor_->readAheadEnded().has_value(); }));
    const int reads = system_->reads;

    // Counted up to the read ahead, holders of new connections looked up there.
    system_->set({{1, 100, 900, 0, false}, {2, 200, 90, 0, false}});
    EXPECT_EQ(monitor_->query(0ms),
              (TrafficByProcess{{10, Traffic{"curl", 200, 0}}, {20, Traffic{"ssh", 50, 0}}}));
    EXPECT_EQ(system_->reads, reads) << "taken without a read of its own";
    EXPECT_EQ(monitor_->readAheadEnded(), std::nullopt);
    EXPECT_EQ(monitor_->query(patient),
              (TrafficByProcess{{10, Traffic{"curl", 600, 0}}, {20, Traffic{"ssh", 40, 0}}}))
        << "taken once: the next query reads";
    EXPECT_EQ(system_->reads, reads + 1);
}

TEST_F(NetworkTrafficMonitorTests, ReadsAheadNoQueryTakesStopAndLoseNoBytes) {
    system_->set({{1, 100, 100, 0, false}});
    monitor_->query(patient);
    system_->set({{1, 100, 400, 0, false}});
    monitor_->readAhead(ContinuousClock::now(), 1ms, patient);
    ASSERT_TRUE(eventually([&] { return !monitor_->readsAhead(); }))
        << "the read after one that was not taken ends them";
    EXPECT_EQ(monitor_->readAheadEnded(), std::nullopt);
    system_->set({{1, 100, 500, 0, false}});
    EXPECT_EQ(monitor_->query(patient), (TrafficByProcess{{10, Traffic{"curl", 400, 0}}}));

    // Asked again, they run until the source stops; after it, queries answer empty at once.
    monitor_->readAhead(ContinuousClock::now() + 1h, 1h, patient);
    EXPECT_TRUE(monitor_->readsAhead());
    monitor_->stop();
    EXPECT_FALSE(monitor_->readsAhead());
    EXPECT_EQ(monitor_->query(patient), TrafficByProcess{});
}

}  // namespace network_traffic_monitor_tests
}  // namespace varnel
