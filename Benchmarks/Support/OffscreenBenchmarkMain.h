#pragma once

// The main() of a benchmark program whose benchmarks make widgets: the registered benchmarks run
// inside one offscreen application that can hold them, made before the first and kept to the end.
//   VARNEL_OFFSCREEN_BENCHMARK_MAIN();         in place of BENCHMARK_MAIN();
//   VARNEL_OFFSCREEN_BENCHMARK_MAIN(prepare);  with `prepare()` called before the application is
//                                              made (what it reads as it starts, Qt's scale).
// A build that checks the benchmark files several to a translation unit defines the macro first,
// as a mere check of its arguments (see varnel_check_benchmarks_in_batches()).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "Foundation/LocaleSource.h"
#include "UI/Qt/OffscreenRendering.h"

namespace varnel::bench {

/// Runs the registered benchmarks with the program's arguments inside an offscreen application that
/// can hold widgets, made after `prepare` when given. What main() returns.
inline int runOffscreen(int argc, char** argv, void (*prepare)() = nullptr) {
    if (prepare) prepare();
    OffscreenApplication application(OffscreenApplication::Kind::widgets);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/// For pictures measured at two pixels a point with US English texts: Qt's scale 2 and the locale.
inline void twiceTheScaleInUSEnglish() {
    setenv("QT_SCALE_FACTOR", "2", 1);
    LocaleSource::current().setLocale("en_US");
}

}  // namespace varnel::bench

#ifndef VARNEL_OFFSCREEN_BENCHMARK_MAIN
#define VARNEL_OFFSCREEN_BENCHMARK_MAIN(...)                                         \
    int main(int argc, char** argv) {                                                \
        return ::varnel::bench::runOffscreen(argc, argv __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                \
    int main(int, char**)
#endif
