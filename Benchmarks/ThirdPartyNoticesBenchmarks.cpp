// Parsing the notices when the licences sheet opens: a 1 MB file (the real one repeated) on the
// main thread. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "UI/Settings/ThirdPartyNotices.h"

namespace varnel {
namespace third_party_notices_benchmarks {

std::string megabyteOfNotices() {
    std::ifstream file(VARNEL_NOTICES_FILE);
    std::stringstream read;
    read << file.rdbuf();
    const std::string one = read.str();
    std::string text;
    while (text.size() < 1'000'000)
        text += one.empty() ? std::string("## Empty\n") : one;
    return text;
}

void BM_ParseOneMegabyteOfNotices(benchmark::State& state) {
    const std::string text = megabyteOfNotices();
    for (auto _ : state)
        benchmark::DoNotOptimize(varnel::ThirdPartyNotices::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOneMegabyteOfNotices)->Unit(benchmark::kMillisecond);

}  // namespace third_party_notices_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
