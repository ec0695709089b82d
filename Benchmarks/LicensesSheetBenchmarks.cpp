// Opening the licences sheet on the real notices file, offscreen: the milliseconds from making the
// sheet to its blocks laid out and painted once (the file read and parsed, the widgets built).
#include <benchmark/benchmark.h>

#include "Support/OffscreenBenchmarkMain.h"
#include "UI/Qt/Settings/LicensesSheet.h"

namespace varnel {
namespace licenses_sheet_benchmarks {

void BM_OpenLicensesSheetOnTheRealFile(benchmark::State& state) {
    for (auto _ : state) {
        LicensesSheet sheet{std::filesystem::path(VARNEL_SOURCE_ROOT)};
        sheet.load();
        benchmark::DoNotOptimize(sheet.grab());
        if (!sheet.isLoaded()) {
            state.SkipWithError("the notices were not loaded");
            return;
        }
    }
}
BENCHMARK(BM_OpenLicensesSheetOnTheRealFile)->Unit(benchmark::kMillisecond);

}  // namespace licenses_sheet_benchmarks
}  // namespace varnel

VARNEL_OFFSCREEN_BENCHMARK_MAIN();
