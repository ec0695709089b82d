#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Foundation/StandardDefaults.h"

namespace varnel {
namespace defaults_benchmarks {

namespace fs = std::filesystem;
using varnel::DefaultsValue;
using varnel::StandardDefaults;

// A defaults file in a fresh temporary folder, filled like a used installation: the settings
// document, the migrations, ten saved status item positions.
class DefaultsFolder {
public:
    DefaultsFolder() {
        std::string pattern = (fs::temp_directory_path() / "varnel-defaults-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
        file_ = folder_ / "defaults.json";
        StandardDefaults defaults(file_);
        (void)(defaults.setObject("preferences.v1",
                                  DefaultsValue(varnel::DefaultsData{std::vector<std::uint8_t>(2048, 'x')})));
        (void)(defaults.setObject(
            "preferences.migrations",
            DefaultsValue(varnel::DefaultsArray{DefaultsValue("2026-10-29-labeled-cpu-memory"),
                                                DefaultsValue("2026-10-29-memory-pressure-ssd"),
                                                DefaultsValue("2026-11-02-network-process-list"),
                                                DefaultsValue("2026-11-01-popover-2s")})));
        for (int item = 0; item < 10; ++item)
            (void)(defaults.setDouble("NSStatusItem Preferred Position Varnel.item" + std::to_string(item),
                                      100128.0 - 64 * item));
    }
    ~DefaultsFolder() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path& file() const { return file_; }

private:
    fs::path folder_;
    fs::path file_;
};

// A read of one key from an unchanged file: a stat and a lookup in the parsed copy.
void BM_ReadUnchangedFile(benchmark::State& state) {
    DefaultsFolder folder;
    StandardDefaults defaults(folder.file());
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.doubleValue("NSStatusItem Preferred Position Varnel.item3"));
}
BENCHMARK(BM_ReadUnchangedFile);

// A read after another process wrote: the file is parsed again.
void BM_ReadAfterAnotherWriter(benchmark::State& state) {
    DefaultsFolder folder;
    StandardDefaults reader(folder.file());
    StandardDefaults writer(folder.file());
    double position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)(writer.setDouble("NSStatusItem Preferred Position Varnel.item3", position += 1));
        state.ResumeTiming();
        benchmark::DoNotOptimize(reader.doubleValue("NSStatusItem Preferred Position Varnel.item3"));
    }
}
BENCHMARK(BM_ReadAfterAnotherWriter);

// A write of a changed value: lock, read, merge, write, fsync, rename, fsync of the folder.
void BM_WriteChangedValue(benchmark::State& state) {
    DefaultsFolder folder;
    StandardDefaults defaults(folder.file());
    double position = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            defaults.setDouble("NSStatusItem Preferred Position Varnel.item3", position += 1));
}
BENCHMARK(BM_WriteChangedValue)->Unit(benchmark::kMicrosecond);

// A write of the value already stored: read and compare, nothing written.
void BM_WriteEqualValue(benchmark::State& state) {
    DefaultsFolder folder;
    StandardDefaults defaults(folder.file());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            defaults.setDouble("NSStatusItem Preferred Position Varnel.item3", 100128.0 - 64 * 3));
}
BENCHMARK(BM_WriteEqualValue)->Unit(benchmark::kMicrosecond);

}  // namespace defaults_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
