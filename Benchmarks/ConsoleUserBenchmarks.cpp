// What the console check costs each request of a helper, against the stand-in logind on a private
// bus in this process: asking logind its four properties every time, and reading the answers kept
// between requests (the change signals followed, nothing changed at the console).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "FanHelper/Tests/Support/FakeLogind.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/ConsoleUser.h"

namespace varnel {
namespace console_user_benchmarks {

namespace fs = std::filesystem;

/// The stand-in logind with this process's user at the console, the system bus of this process.
class Console {
public:
    Console() {
        char pattern[] = "/tmp/varnel-console-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        logind_ = std::make_unique<test::FakeLogind>(folder_, getuid());
        if (logind_->ready()) setenv("DBUS_SYSTEM_BUS_ADDRESS", logind_->address().c_str(), 1);
    }
    ~Console() {
        logind_.reset();
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    bool ready() const { return logind_->ready(); }
    test::FakeLogind& logind() { return *logind_; }

private:
    fs::path folder_;
    std::unique_ptr<test::FakeLogind> logind_;
};

void BM_ConsoleCheckAskingLogindEachTime(benchmark::State& state) {
    Console console;
    if (!console.ready()) {
        state.SkipWithError("no private bus for the stand-in logind");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(isConsoleUser(getuid()));
    state.counters["logind_reads_per_check"] =
        benchmark::Counter(console.logind().propertyReads(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConsoleCheckAskingLogindEachTime)->Unit(benchmark::kMicrosecond);

void BM_ConsoleCheckKeptAnswer(benchmark::State& state) {
    Console console;
    if (!console.ready()) {
        state.SkipWithError("no private bus for the stand-in logind");
        return;
    }
    RunLoop loop;
    ConsoleWatch watch(loop);
    if (!watch.following() || !watch.isConsoleUser(getuid())) {
        state.SkipWithError("the change signals are not followed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(watch.isConsoleUser(getuid()));
    state.counters["logind_reads_per_check"] =
        benchmark::Counter(console.logind().propertyReads(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConsoleCheckKeptAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace console_user_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
