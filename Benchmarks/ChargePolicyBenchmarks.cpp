// The charge policy read from a charging preferences file: a load the cache answers (goal: at
// most 1 µs), a cold load that reads and decodes a 1 KB archive (goal: at most 50 µs), and the
// decoding alone. The file is the reader's own fixture "benchmark" (written by plistlib): 17
// policy records, the last one in force, 993 bytes in the binary form, 10.5 KB in the XML form.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Readers/ChargePolicy.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace charge_policy_benchmarks {

namespace fs = std::filesystem;

std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(fs::path(VARNEL_CHARGE_POLICY_FIXTURES) / name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// A copy of a fixture in a private temporary folder, removed afterwards.
class PolicyFile {
public:
    explicit PolicyFile(const std::string& name) : bytes_(fixture(name)) {
        std::string folder = (fs::temp_directory_path() / "varnel-charge-bench-XXXXXX").string();
        if (bytes_.empty() || mkdtemp(folder.data()) == nullptr) return;
        folder_ = folder;
        path_ = folder + "/charging.plist";
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    }
    ~PolicyFile() {
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    /// Gives the file a modification time it never had, so the next load reads it again.
    void touch() {
        ++stamp_;
        const timespec times[2] = {{1'700'000'000, stamp_ % 1'000'000'000},
                                   {1'700'000'000, stamp_ % 1'000'000'000}};
        utimensat(AT_FDCWD, path_.c_str(), times, 0);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::string folder_;
    std::string path_;
    long stamp_ = 0;
};

void reportAllocations(benchmark::State& state, std::uint64_t allocations) {
    state.counters["allocs_per_op"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

/// Loads the cache answers: one lstat, the lookup and the copy of the policy.
void BM_ChargePolicyCachedLoad(benchmark::State& state) {
    PolicyFile file("benchmark.bplist");
    if (!file.ok() || !ChargePolicy::load(file.path())) {
        state.SkipWithError("no policy file");
        return;
    }
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChargePolicy::load(file.path()));
    reportAllocations(state, bench::allocationCount() - before);
}

/// The floor of a cached load: the one lstat it makes, alone.
void BM_ChargePolicyLstatAlone(benchmark::State& state) {
    PolicyFile file("benchmark.bplist");
    if (!file.ok()) {
        state.SkipWithError("no policy file");
        return;
    }
    struct stat status {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(lstat(file.path().c_str(), &status));
        benchmark::DoNotOptimize(status);
    }
}

/// Loads of a file whose modification time changed before each: look, open, check, read, decode.
void coldLoad(benchmark::State& state, const char* name) {
    PolicyFile file(name);
    if (!file.ok() || !ChargePolicy::load(file.path())) {
        state.SkipWithError("no policy file");
        return;
    }
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        file.touch();
        const std::uint64_t before = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        std::optional<ChargePolicy> policy = ChargePolicy::load(file.path());
        const auto end = std::chrono::steady_clock::now();
        allocations += bench::allocationCount() - before;
        benchmark::DoNotOptimize(policy);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    reportAllocations(state, allocations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes().size()));
}

void BM_ChargePolicyColdLoadBinary1KB(benchmark::State& state) { coldLoad(state, "benchmark.bplist"); }
void BM_ChargePolicyColdLoadXML(benchmark::State& state) { coldLoad(state, "benchmark.xml"); }

/// The decoding of a file's bytes alone: both property lists, the archive and its records.
void decode(benchmark::State& state, const char* name) {
    const std::vector<std::uint8_t> bytes = fixture(name);
    if (!ChargePolicy::decode(bytes)) {
        state.SkipWithError("no policy in the fixture");
        return;
    }
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(ChargePolicy::decode(bytes));
    reportAllocations(state, bench::allocationCount() - before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ChargePolicyDecodeBinary1KB(benchmark::State& state) { decode(state, "benchmark.bplist"); }
void BM_ChargePolicyDecodeXML(benchmark::State& state) { decode(state, "benchmark.xml"); }

BENCHMARK(BM_ChargePolicyCachedLoad);
BENCHMARK(BM_ChargePolicyLstatAlone);
BENCHMARK(BM_ChargePolicyColdLoadBinary1KB)->UseManualTime();
BENCHMARK(BM_ChargePolicyColdLoadXML)->UseManualTime();
BENCHMARK(BM_ChargePolicyDecodeBinary1KB);
BENCHMARK(BM_ChargePolicyDecodeXML);

}  // namespace charge_policy_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
