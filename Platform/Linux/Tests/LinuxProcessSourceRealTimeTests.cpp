// The process reader on this machine's /proc with a real child process. Bounds are one-sided.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "Core/ProcessProvider.h"
#include "Platform/Linux/LinuxProcessSource.h"

namespace varnel {
namespace {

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

/// In the child: burns one second of CPU time (at most 20 s of wall time), writes 8 MiB to
/// `path` and says so on `done`, then waits for the parent to close the other end of `go`.
[[noreturn]] void busyChild(const char* path, int done, int go, int goWriter) {
    close(goWriter);
    prctl(PR_SET_NAME, "burn (x) y", 0, 0, 0);
    const double wallStart = cpuSeconds(CLOCK_MONOTONIC);
    volatile std::uint64_t sink = 0;
    while (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) < 1.0 && cpuSeconds(CLOCK_MONOTONIC) - wallStart < 20) {
        for (int i = 0; i < 100000; ++i)
            sink = sink + static_cast<std::uint64_t>(i);
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    static char block[64 * 1024];
    std::fill(std::begin(block), std::end(block), 'x');
    for (int i = 0; fd >= 0 && i < 128; ++i) {
        if (write(fd, block, sizeof block) < 0) break;
    }
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    const char byte = 1;
    (void)!write(done, &byte, 1);
    char ignored = 0;
    (void)!read(go, &ignored, 1);
    _exit(0);
}

const ProcessUsage* find(const std::vector<ProcessUsage>& list, pid_t pid) {
    const auto at =
        std::find_if(list.begin(), list.end(), [&](const ProcessUsage& p) { return p.id == pid; });
    return at == list.end() ? nullptr : &*at;
}

TEST(LinuxProcessSourceRealTime, BusyChildIsListed) {
    // On a disk-backed folder: writes to a memory file system are not storage traffic.
    const std::string path = (std::filesystem::current_path() / "process-reader-child.bin").string();
    int done[2];
    int go[2];
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);

    ProcessProvider provider(std::make_unique<LinuxProcessSource>());
    provider.setLimit(100000);  // every process, whatever else runs on this machine
    provider.setMinimumInterval(0s);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) busyChild(path.c_str(), done[1], go[0], go[1]);
    close(done[1]);
    close(go[0]);
    provider.takeBaseline(now());

    pollfd wait{done[0], POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 60'000), 1) << "the child did not finish its work";
    std::this_thread::sleep_for(100ms);
    const std::optional<ProcessSample> s = provider.sample(now());
    close(go[1]);
    close(done[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove(path);
    ASSERT_TRUE(s);

    const ProcessUsage* busy = find(s->topByCPU, child);
    ASSERT_NE(busy, nullptr) << "the child is in the CPU list";
    EXPECT_GT(busy->cpu, 0.02);
    EXPECT_EQ(busy->name, "burn (x) y");
    const ProcessUsage* writer = find(s->topByDisk, child);
    ASSERT_NE(writer, nullptr) << "the child is in the disk list";
    EXPECT_GT(writer->diskWriteRate, 0);

    // This test program's own name is longer than the 15 bytes Linux keeps: the executable's
    // file name gives the whole of it.
    const ProcessUsage* self = find(s->topByMemory, getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_GT(self->memory, 0U);
    EXPECT_EQ(self->name, std::filesystem::read_symlink("/proc/self/exe").filename().string());

    const auto sortedBy = [](const std::vector<ProcessUsage>& list, auto figure) {
        return std::is_sorted(list.begin(), list.end(), [&](const ProcessUsage& a, const ProcessUsage& b) {
            return figure(a) > figure(b);
        });
    };
    EXPECT_TRUE(sortedBy(s->topByCPU, [](const ProcessUsage& p) { return p.cpu; }));
    EXPECT_TRUE(sortedBy(s->topByMemory, [](const ProcessUsage& p) { return p.memory; }));
    EXPECT_TRUE(
        sortedBy(s->topByDisk, [](const ProcessUsage& p) { return p.diskReadRate + p.diskWriteRate; }));
    EXPECT_TRUE(s->topByEnergy.empty());
    if (access("/proc/1/io", R_OK) != 0) {
        EXPECT_GE(s->inaccessibleCount, 1);
    }
}

}  // namespace
}  // namespace varnel
