#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Core/Readers/ProcessProvider.h"
#include "Platform/Linux/LinuxProcessSource.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace process_reader_benchmarks {

using namespace std::chrono_literals;

/// The context of the n-th read: every read 2 s after the previous one, so each is a complete
/// read that forms rates (the reader times its windows by the context, not by the clock).
SampleContext context(std::int64_t n) {
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousInstant(1h + n * 2s);
    c.demand = Demand::detail;
    c.maxBaselineAge = 6s;
    return c;
}

/// Allocations that belong to the returned sample itself: one per non-empty list and per name
/// too long to sit inside its string.
std::uint64_t ownStorage(const sampling::ProcessSample& s) {
    std::uint64_t count = 0;
    for (const auto* list : {&s.topByCPU, &s.topByMemory, &s.topByDisk, &s.topByEnergy}) {
        count += !list->empty();
        for (const sampling::ProcessUsage& p : *list)
            count += p.name.size() > 15;
    }
    return count;
}

/// Times one complete read per iteration, from the n-th context on, and sets the counters of
/// milliseconds and of allocations besides the sample's own storage per read; `between` runs after
/// each read, outside the timing. Returns the total microseconds of the reads.
template <typename Between>
double measureReads(benchmark::State& state, ProcessProvider& provider, std::int64_t n, Between between) {
    double microseconds = 0;
    std::uint64_t extraAllocations = 0;
    for (auto _ : state) {
        const SampleContext c = context(n++);
        const std::uint64_t allocationsBefore = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        std::optional<sampling::ProcessSample> s = provider.sample(c);
        const auto end = std::chrono::steady_clock::now();
        const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
        const std::uint64_t own = s ? ownStorage(*s) : 0;
        extraAllocations += allocations > own ? allocations - own : 0;
        microseconds += std::chrono::duration<double, std::micro>(end - start).count();
        benchmark::DoNotOptimize(s);
        between();
    }
    const auto perRead = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["ms_per_read"] = perRead(microseconds / 1000);
    state.counters["extra_allocs_per_read"] = perRead(static_cast<double>(extraAllocations));
    return microseconds;
}

/// The floor of a complete read: stat, statm and (with `storage`) io of every process whose files
/// open, read with pread from descriptors kept open, without parsing, ranking or naming.
struct BareReads {
    std::vector<int> fds;
    std::array<char, 4096> buffer{};

    BareReads(const std::vector<std::int32_t>& pids, bool storage) {
        for (const std::int32_t pid : pids) {
            const std::string folder = "/proc/" + std::to_string(pid) + "/";
            std::array<int, 3> opened{};
            std::size_t count = 0;
            for (const char* file : {"stat", "statm", "io"}) {
                if (!storage && std::string_view(file) == "io") {
                    opened[count++] = -1;
                    continue;
                }
                opened[count] = open((folder + file).c_str(), O_RDONLY | O_CLOEXEC);
                if (opened[count] < 0) break;
                ++count;
            }
            if (count == opened.size()) {
                for (const int fd : opened)
                    if (fd >= 0) fds.push_back(fd);
            } else {
                for (std::size_t i = 0; i < count; ++i)
                    if (opened[i] >= 0) close(opened[i]);
            }
        }
    }
    ~BareReads() {
        for (const int fd : fds)
            close(fd);
    }
    BareReads(const BareReads&) = delete;
    BareReads& operator=(const BareReads&) = delete;

    /// Microseconds of one read of every kept file.
    double read() {
        const auto start = std::chrono::steady_clock::now();
        for (const int fd : fds)
            benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::micro>(end - start).count();
    }
};

/// Sleeping children that make the process list longer; killed when this goes away.
struct SleepingChildren {
    std::vector<pid_t> pids;

    explicit SleepingChildren(std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                pause();
                _exit(0);
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~SleepingChildren() {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids)
            waitpid(pid, nullptr, 0);
    }
};

/// Complete reads of this machine's processes (plus state.range(0) sleeping children), with at
/// most `keptFiles` descriptors kept open between reads (none given: the reader as the program builds
/// it, after raiseOpenFileLimit), each followed by a bare read of the same
/// processes' files (BareReads) in the same run. Without `storage` (no disk list wanted) the reader
/// reads no io, nor does the floor. The baseline and the first read are a warm-up and are not
/// measured.
void processRead(benchmark::State& state, std::optional<std::size_t> keptFiles, bool storage = true) {
    // The kept files of the reader and of the bare reads of some 600 processes pass the usual soft
    // limit of 1024 descriptors.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    SleepingChildren children(state.range(0));
    raiseOpenFileLimit();
    ProcessProvider provider(keptFiles ? std::make_unique<LinuxProcessSource>(
                                             "/", sysconf(_SC_CLK_TCK), sysconf(_SC_PAGESIZE), *keptFiles)
                                       : std::make_unique<LinuxProcessSource>("/"));
    provider.setMinimumInterval(0s);
    provider.setReadsStorage(storage);
    std::int64_t n = 0;
    provider.takeBaseline(context(n++));
    provider.sample(context(n++));
    std::vector<std::int32_t> pids;
    LinuxProcessSource("/").listProcesses(pids);
    BareReads bare(pids, storage);
    bare.read();

    double bareMicroseconds = 0;
    const double microseconds = measureReads(state, provider, n, [&] { bareMicroseconds += bare.read(); });
    const double processes = static_cast<double>(pids.size());
    state.counters["processes"] = processes;
    state.counters["us_per_process"] =
        benchmark::Counter(microseconds / processes, benchmark::Counter::kAvgIterations);
    state.counters["bare_us_per_process"] =
        benchmark::Counter(bareMicroseconds / processes, benchmark::Counter::kAvgIterations);
    state.counters["ratio_to_bare"] = bareMicroseconds > 0 ? microseconds / bareMicroseconds : 0;
}

/// The same reads over a folder of 200 made-up processes that neither come nor go, so every
/// allocation the reader makes beyond the returned sample's own storage shows.
void BM_ProcessReadSteadyTree(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "varnel-processes-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    for (int pid = 1000; pid < 1200; ++pid) {
        const fs::path folder = fs::path(root) / "proc" / std::to_string(pid);
        fs::create_directories(folder);
        std::ofstream(folder / "stat") << pid << " (worker " << pid << ") S 1 1 1 0 -1 4194560 0 0 0 0 "
                                       << pid * 7 << " 3 0 0 20 0 1 0 " << pid << " 0 0\n";
        std::ofstream(folder / "statm") << "9000 " << pid * 3 << " 100 0 0 0 0\n";
        std::ofstream(folder / "io") << "rchar: 0\nwchar: 0\nread_bytes: " << pid << "\nwrite_bytes: 0\n";
        std::ofstream(folder / "comm") << "worker " << pid << "\n";
    }
    {
        ProcessProvider provider(std::make_unique<LinuxProcessSource>(root, 100, 4096, 768));
        provider.setMinimumInterval(0s);
        std::int64_t n = 0;
        provider.takeBaseline(context(n++));
        provider.sample(context(n++));
        measureReads(state, provider, n, [] {});
    }
    fs::remove_all(root);
}

/// Processor time of the calling thread, in microseconds: at the real cadence the reads are few
/// and the machine may be shared, so time on the processor says more than time on the clock.
double threadMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

/// Complete reads as the program makes them (no storage counters: the CPU or memory dropdown),
/// each 2 s after the previous one, so the kernel's and the processor's caches have gone cold; the
/// floor (stat and statm of the same processes from kept descriptors, BareReads) is read 1 s after
/// each, so it too runs 2 s apart. state.range(0) is the number of processes wanted on the machine:
/// sleeping children make up the difference. Costs are the reading thread's processor time.
void BM_ProcessReadAtCadence(benchmark::State& state) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::vector<std::int32_t> pids;
    LinuxProcessSource("/").listProcesses(pids);
    SleepingChildren children(
        std::max<std::int64_t>(0, state.range(0) - static_cast<std::int64_t>(pids.size())));
    raiseOpenFileLimit();
    auto source = std::make_unique<LinuxProcessSource>("/");
    const LinuxProcessSource& listings = *source;
    ProcessProvider provider(std::move(source));
    provider.setMinimumInterval(0s);
    provider.setReadsStorage(false);
    std::int64_t n = 0;
    provider.takeBaseline(context(n++));
    provider.sample(context(n++));
    LinuxProcessSource("/").listProcesses(pids);
    BareReads bare(pids, false);
    bare.read();

    const std::size_t listingsBefore = listings.listingCount();
    double readerMicroseconds = 0;
    double bareMicroseconds = 0;
    std::uint64_t extraAllocations = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(1s);
        double start = threadMicroseconds();
        benchmark::DoNotOptimize(bare.fds.data());
        for (const int fd : bare.fds)
            benchmark::DoNotOptimize(pread(fd, bare.buffer.data(), bare.buffer.size(), 0));
        bareMicroseconds += threadMicroseconds() - start;
        std::this_thread::sleep_for(1s);

        const SampleContext c = context(n++);
        const std::uint64_t allocationsBefore = bench::allocationCount();
        start = threadMicroseconds();
        std::optional<sampling::ProcessSample> s = provider.sample(c);
        readerMicroseconds += threadMicroseconds() - start;
        const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
        const std::uint64_t own = s ? ownStorage(*s) : 0;
        extraAllocations += allocations > own ? allocations - own : 0;
        benchmark::DoNotOptimize(s);
    }
    const auto perRead = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["processes"] = static_cast<double>(pids.size());
    state.counters["ms_per_read"] = perRead(readerMicroseconds / 1000);
    state.counters["bare_ms_per_read"] = perRead(bareMicroseconds / 1000);
    state.counters["extra_allocs_per_read"] = perRead(static_cast<double>(extraAllocations));
    state.counters["ratio_to_bare"] = bareMicroseconds > 0 ? readerMicroseconds / bareMicroseconds : 0;
    // Reads that listed the processes: the others found no task created since the previous one.
    state.counters["listings_per_read"] =
        perRead(static_cast<double>(listings.listingCount() - listingsBefore));
}

void BM_ProcessRead(benchmark::State& state) { processRead(state, std::nullopt); }
void BM_ProcessReadNothingKeptOpen(benchmark::State& state) { processRead(state, 0); }
/// No disk list wanted: stat and statm only, against the floor of those two files.
void BM_ProcessReadWithoutStorage(benchmark::State& state) { processRead(state, std::nullopt, false); }
/// Every process's files kept, as the bare reads keep them: the reader's own cost over the floor.
void BM_ProcessReadAllKeptOpen(benchmark::State& state) {
    processRead(state, std::numeric_limits<std::size_t>::max());
}

BENCHMARK(BM_ProcessRead)->Arg(0)->Arg(400)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ProcessReadWithoutStorage)->Arg(0)->Arg(400)->Arg(1000)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ProcessReadNothingKeptOpen)->Arg(0)->Arg(400)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ProcessReadAllKeptOpen)->Arg(0)->Arg(400)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ProcessReadSteadyTree)->Iterations(200)->UseRealTime();
BENCHMARK(BM_ProcessReadAtCadence)->ArgName("processes")->Arg(240)->Arg(1000)->Iterations(15)->UseRealTime();

}  // namespace process_reader_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
