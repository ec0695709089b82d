// One weather request through the real transport to the loopback HTTPS peer, a fresh connection and
// TLS handshake each time (the transport never reuses one), in wall time per request; and the
// transport's own processor time per request (this process's threads: the awaiting loop and the
// exchange thread; the peer runs in its own process). Goal: at most 10 ms per request. Needs a
// build with VARNEL_TEST_HOOKS and /usr/bin/python3 with openssl.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel {
namespace weather_transport_benchmarks {

double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void WeatherTransport_LoopbackRequest(benchmark::State& state) {
    if (!URLSessionTransport::honoursRouting()) {
        state.SkipWithError("built without VARNEL_TEST_HOOKS");
        return;
    }
    static const std::unique_ptr<testing::WeatherPeer> peer =
        std::make_unique<testing::WeatherPeer>(VARNEL_WEATHER_PEER);
    if (!peer->isRunning()) {
        state.SkipWithError("no loopback peer (needs /usr/bin/python3 and openssl)");
        return;
    }
    URLSessionTransport transport = peer->transport();
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const WeatherRequest request = testing::get("https://api.met.no/size/" + std::to_string(size));
    const double processorBefore = processorSeconds();
    for (auto _ : state) {
        const WeatherTransportResult result = testing::sendAndWait(transport, request);
        if (!result || result->body.size() != size) {
            state.SkipWithError("request failed");
            return;
        }
    }
    const double processor = processorSeconds() - processorBefore;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_request"] = processor * 1000 / iterations;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(WeatherTransport_LoopbackRequest)
    ->Arg(1000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace weather_transport_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
