// The cost of the fan helper's messages: what the helper pays to decode the largest request (a
// six-point curve for one fan) from its frame, what the application pays to encode it, and what the
// application pays to decode a hello reply. Each is reported with its allocations.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FanHelperProtocol/FanHelperReply.h"
#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/MessageFrames.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace helper_protocol_benchmarks {

FanHelperRequest sixPointCurve() {
    return FanHelperRequest(FanHelperCommand::setFan(
        1, FanModeRequest::curve({{40, 1200}, {50, 1800}, {60, 2600}, {70, 3400}, {80, 4200}, {95, 5000}})));
}

std::vector<std::uint8_t> frameOf(const MessageTree& tree) { return messageFrame(tree).value(); }

void reportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations()));
}

// A frame's tree decoded and read as a Message: a tree's bytes to a value, the frame reader's
// buffering not included.
template <class Message>
void decodeFrames(benchmark::State& state, const MessageTree& message) {
    const std::vector<std::uint8_t> frame = frameOf(message);
    const std::span<const std::uint8_t> tree = std::span(frame).subspan(4);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        auto decoded = MessageTree::decode(tree);
        auto value = Message::fromMessage(*decoded);
        benchmark::DoNotOptimize(value);
    }
    reportAllocations(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.size()));
}

// As the helper does for each message, here the largest request.
void BM_DecodeSixPointCurveRequest(benchmark::State& state) {
    decodeFrames<FanHelperRequest>(state, sixPointCurve().toMessage());
}
BENCHMARK(BM_DecodeSixPointCurveRequest);

// The request built as a tree and written as a frame, limit check included.
void BM_EncodeSixPointCurveRequest(benchmark::State& state) {
    const FanHelperRequest request = sixPointCurve();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        auto frame = messageFrame(request.toMessage());
        benchmark::DoNotOptimize(frame);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_EncodeSixPointCurveRequest);

// As the application does at each new session.
void BM_DecodeHelloReply(benchmark::State& state) {
    decodeFrames<FanHelperReply>(state,
                                 FanHelperReply::hello("0.1.0", FanHelperProtocol::version).toMessage());
}
BENCHMARK(BM_DecodeHelloReply);

}  // namespace helper_protocol_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
