// The process reader on this machine's /proc with real child processes. Bounds on time are one-sided.
// The CPU figures are checked both ways against the kernel's own CPU clock of the child that burnt
// the time, read while the child waits before and after its work: a loaded machine may give the
// child little of a core, and the figure must still say how much it had.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "Core/Readers/ProcessProvider.h"
#include "Platform/Linux/LinuxProcessSource.h"

namespace varnel {
namespace linux_process_source_real_time_tests {

using namespace std::chrono_literals;

SampleContext now() {
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.demand = Demand::detail;
    c.maxBaselineAge = 1h;
    return c;
}

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

/// In a child: waits for a byte on `go`, does `work`, says so on `done`, then waits for the parent to
/// close `go`.
template <typename Work>
[[noreturn]] void runChild(int done, int go, int goWriter, Work work) {
    close(goWriter);
    char byte = 0;
    if (read(go, &byte, 1) == 1) {
        work();
        (void)!write(done, &byte, 1);
        (void)!read(go, &byte, 1);
    }
    _exit(0);
}

/// Burns `seconds` of CPU time, within at most 60 s of wall time.
void burn(double seconds) {
    const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wallStart = cpuSeconds(CLOCK_MONOTONIC);
    volatile std::uint64_t sink = 0;
    while (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart < seconds &&
           cpuSeconds(CLOCK_MONOTONIC) - wallStart < 60) {
        for (int i = 0; i < 10000; ++i)
            sink = sink + static_cast<std::uint64_t>(i);
    }
}

/// Writes `bytes` to a new file at `path` and flushes it to storage.
void writeAndSync(const char* path, std::size_t bytes) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static char block[64 * 1024];
    std::fill(std::begin(block), std::end(block), 'x');
    for (std::size_t written = 0; written < bytes; written += sizeof block) {
        if (write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) break;
    }
    fsync(fd);
    close(fd);
}

/// The CPU time the kernel has counted for the process `pid` (a child of this one), in seconds.
double cpuSecondsOf(pid_t pid) {
    clockid_t clock{};
    return clock_getcpuclockid(pid, &clock) == 0 ? cpuSeconds(clock) : -1;
}

/// Tick counts are whole hundredths of a second at either end of the window.
constexpr double cpuTolerance = 0.05;

const sampling::ProcessUsage* find(const std::vector<sampling::ProcessUsage>& list, pid_t pid) {
    const auto at =
        std::find_if(list.begin(), list.end(), [&](const sampling::ProcessUsage& p) { return p.id == pid; });
    return at == list.end() ? nullptr : &*at;
}

TEST(LinuxProcessSourceRealTime, BusyChildIsListed) {
    // On a disk-backed folder: writes to a memory file system are not storage traffic.
    const std::string path = (std::filesystem::current_path() / "process-reader-child.bin").string();
    constexpr std::size_t writtenBytes = 32 << 20;
    int done[2];
    int go[2];
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);

    ProcessProvider provider(std::make_unique<LinuxProcessSource>());
    provider.setLimit(100000);  // every process, whatever else runs on this machine
    provider.setMinimumInterval(0s);

    // One child burns half a second of CPU, the other writes and flushes 32 MiB, both inside a
    // window of 2 s.
    const pid_t burner = fork();
    ASSERT_GE(burner, 0);
    if (burner == 0) {
        prctl(PR_SET_NAME, "burn (x) y", 0, 0, 0);
        runChild(done[1], go[0], go[1], [] { burn(0.5); });
    }
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) runChild(done[1], go[0], go[1], [&] { writeAndSync(path.c_str(), writtenBytes); });
    close(done[1]);
    close(go[0]);
    const double burnerBefore = cpuSecondsOf(burner);
    const SampleContext start = now();
    provider.takeBaseline(start);
    ASSERT_EQ(write(go[1], "gg", 2), 2);

    char bytes[2];
    std::size_t finished = 0;
    pollfd wait{done[0], POLLIN, 0};
    while (finished < 2 && poll(&wait, 1, 60'000) == 1) {
        const ssize_t n = read(done[0], bytes, 2 - finished);
        if (n <= 0) break;
        finished += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(finished, 2U) << "the children did not finish their work";
    const Duration rest = start.instant + 2s - ContinuousClock::now();
    if (rest > 0s) std::this_thread::sleep_for(rest);
    const SampleContext end = now();
    const std::optional<sampling::ProcessSample> s = provider.sample(end);
    const double burnt = cpuSecondsOf(burner) - burnerBefore;  // it waits on `go` meanwhile
    close(go[1]);
    close(done[0]);
    waitpid(burner, nullptr, 0);
    waitpid(writer, nullptr, 0);
    std::filesystem::remove(path);
    ASSERT_TRUE(s);
    const double window = seconds(end.instant - start.instant);

    const sampling::ProcessUsage* busy = find(s->topByCPU, burner);
    ASSERT_NE(busy, nullptr) << "the burning child is in the CPU list";
    EXPECT_GE(burnt, 0.5);
    EXPECT_NEAR(busy->cpu * window, burnt, cpuTolerance) << "over " << window << " s";
    EXPECT_EQ(busy->name, "burn (x) y");
    const sampling::ProcessUsage* disk = find(s->topByDisk, writer);
    ASSERT_NE(disk, nullptr) << "the writing child is in the disk list";
    EXPECT_GE(disk->diskWriteRate * window, 0.9 * writtenBytes);

    // This test program's own name is longer than the 15 bytes Linux keeps: the executable's
    // file name gives the whole of it.
    const sampling::ProcessUsage* self = find(s->topByMemory, getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_GT(self->memory, 0U);
    EXPECT_EQ(self->name, std::filesystem::read_symlink("/proc/self/exe").filename().string());

    const auto sortedBy = [](const std::vector<sampling::ProcessUsage>& list, auto figure) {
        return std::is_sorted(list.begin(), list.end(),
                              [&](const sampling::ProcessUsage& a, const sampling::ProcessUsage& b) {
                                  return figure(a) > figure(b);
                              });
    };
    EXPECT_TRUE(sortedBy(s->topByCPU, [](const sampling::ProcessUsage& p) { return p.cpu; }));
    EXPECT_TRUE(sortedBy(s->topByMemory, [](const sampling::ProcessUsage& p) { return p.memory; }));
    EXPECT_TRUE(sortedBy(s->topByDisk,
                         [](const sampling::ProcessUsage& p) { return p.diskReadRate + p.diskWriteRate; }));
    EXPECT_TRUE(s->topByEnergy.empty());
    EXPECT_NE(find(s->topByMemory, 1), nullptr) << "init is listed whoever reads";
}

TEST(LinuxProcessSourceRealTime, UnprivilegedReaderListsOthersProcessesWithoutTheirStorageTraffic) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as root and a reader as nobody";
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;

    // Root's busy child: it writes and flushes 4 MiB first, so it has storage traffic to hide, then
    // burns half a second of CPU inside the reader's window, once the reader says go.
    const std::string path = (std::filesystem::current_path() / "process-reader-root.bin").string();
    int ready[2];
    int done[2];
    int go[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    const pid_t busy = fork();
    ASSERT_GE(busy, 0);
    if (busy == 0) {
        close(ready[0]);
        writeAndSync(path.c_str(), 4 << 20);
        (void)!write(ready[1], "r", 1);
        runChild(done[1], go[0], go[1], [] { burn(0.5); });
    }
    close(ready[1]);
    close(done[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const double busyBefore = cpuSecondsOf(busy);

    /// What the reader saw, sent back whole through a pipe.
    struct Seen {
        bool dropped = false;
        bool openedOthersIO = true;
        ProcessReadResult busyRead = ProcessReadResult::denied;
        bool busyDiskKnown = true;
        bool busyFinished = false;
        bool sampled = false;
        std::int64_t inaccessible = -1;
        double busyCPU = -1;
        bool busyInMemoryList = false;
        bool busyInDiskList = true;
        double window = 0;
    };
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        Seen seen;
        seen.dropped = setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
                       setresuid(uid, uid, uid) == 0 && geteuid() == uid;
        // Changing user makes a process undumpable, which hands its own /proc files to root.
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        const std::string io = "/proc/" + std::to_string(busy) + "/io";
        const int fd = open(io.c_str(), O_RDONLY | O_CLOEXEC);
        seen.openedOthersIO = fd >= 0;
        if (fd >= 0) close(fd);

        LinuxProcessSource source;
        std::vector<std::int32_t> pids;
        ProcessKey key;
        ProcessReading reading;
        if (source.listProcesses(pids)) seen.busyRead = source.readProcess(busy, key, reading);
        seen.busyDiskKnown = reading.diskKnown;

        ProcessProvider provider(std::make_unique<LinuxProcessSource>());
        provider.setLimit(100000);
        provider.setMinimumInterval(0s);
        const SampleContext start = now();
        provider.takeBaseline(start);
        pollfd finished{done[0], POLLIN, 0};
        seen.busyFinished =
            write(go[1], "g", 1) == 1 && poll(&finished, 1, 60'000) == 1 && read(done[0], &byte, 1) == 1;
        const Duration rest = start.instant + 2s - ContinuousClock::now();
        if (rest > 0s) std::this_thread::sleep_for(rest);
        const SampleContext end = now();
        if (const std::optional<sampling::ProcessSample> s = provider.sample(end)) {
            seen.sampled = true;
            seen.window = seconds(end.instant - start.instant);
            seen.inaccessible = s->inaccessibleCount;
            if (const sampling::ProcessUsage* p = find(s->topByCPU, busy)) seen.busyCPU = p->cpu;
            seen.busyInMemoryList = find(s->topByMemory, busy) != nullptr;
            seen.busyInDiskList = find(s->topByDisk, busy) != nullptr;
        }
        (void)!write(report[1], &seen, sizeof seen);
        _exit(0);
    }
    close(report[1]);
    Seen seen;
    const ssize_t n = read(report[0], &seen, sizeof seen);
    close(report[0]);
    waitpid(reader, nullptr, 0);
    // The busy child waits on `go` again after its work, so its clock stood still since the reader's
    // sample.
    const double burnt = cpuSecondsOf(busy) - busyBefore;
    close(go[1]);
    close(done[0]);
    kill(busy, SIGKILL);
    waitpid(busy, nullptr, 0);
    std::filesystem::remove(path);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof seen));
    ASSERT_TRUE(seen.dropped);
    EXPECT_FALSE(seen.openedOthersIO) << "another user's io is closed to an unprivileged process";
    EXPECT_EQ(seen.busyRead, ProcessReadResult::read) << "its stat and statm are readable by everyone";
    EXPECT_FALSE(seen.busyDiskKnown);
    ASSERT_TRUE(seen.busyFinished) << "root's busy child did not finish its work";
    ASSERT_TRUE(seen.sampled);
    EXPECT_GE(burnt, 0.5);
    EXPECT_NEAR(seen.busyCPU * seen.window, burnt, cpuTolerance)
        << "root's busy child over " << seen.window << " s";
    EXPECT_TRUE(seen.busyInMemoryList);
    EXPECT_FALSE(seen.busyInDiskList) << "its storage traffic is unknown, so it has no row";
    EXPECT_EQ(seen.inaccessible, 0) << "every process's stat and statm can be read";
}

}  // namespace linux_process_source_real_time_tests
}  // namespace varnel
