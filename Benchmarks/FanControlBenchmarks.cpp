// Fan control's controller on a virtual clock, over a helper that answers at once: the cost of
// following the fan list, and how many requests the lease renewal sends.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Fans/FanControlController.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace fan_control_benchmarks {

using namespace std::chrono_literals;

class ApprovedRegistration final : public FanHelperRegistration {
public:
    FanHelperRegistrationStatus status() const override { return FanHelperRegistrationStatus::enabled; }
    std::expected<void, FanHelperRegistrationError> registerHelper() override { return {}; }
    std::expected<void, FanHelperRegistrationError> unregister() override { return {}; }
    Task<void> unregisterAndWait() override { co_return; }
    void openSystemSettings() override {}
};

// A helper that answers every request at once: hello with version 2, everything else ok.
class AnsweringSession final : public FanHelperSession {
public:
    explicit AnsweringSession(int& requests) : requests_(requests) {}
    void send(const FanHelperRequest& request, std::function<void(Result)> reply) override {
        ++requests_;
        if (std::holds_alternative<FanHelperCommand::Hello>(request.command.value()))
            reply(FanHelperReply::hello("1.0", 2));
        else
            reply(FanHelperReply::ok(30));
    }
    std::optional<FanHelperReply> sendAndWait(const FanHelperRequest&) override {
        return FanHelperReply::ok(0);
    }
    void close() override {}

private:
    int& requests_;
};

class AnsweringConnector final : public FanHelperConnector {
public:
    int requests = 0;
    std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> connect(
        std::function<void()>) override {
        return std::make_shared<AnsweringSession>(requests);
    }
};

struct Setup {
    ManualExecutor main;
    MemoryDefaults defaults;
    std::shared_ptr<AnsweringConnector> connector = std::make_shared<AnsweringConnector>();
    std::unique_ptr<FanControlController> controller;
    int changes = 0;

    Setup() {
        const FanControlKeys keys{"enabled", "registeredVersion", "engaged", "customCurves", "gpuTrigger"};
        (void)defaults.setBool(keys.enabled, true);
        (void)defaults.setObject(keys.registeredVersion, DefaultsValue("1.0"));
        controller = std::make_unique<FanControlController>(FanControlDependencies{
            .registration = std::make_shared<ApprovedRegistration>(),
            .connector = connector,
            .defaults = &defaults,
            .keys = keys,
            .appVersion = "1.0",
            .chipIsVerified = true,
            .signedWithDeveloperID = [] { return true; },
            .now = [this] { return main.now(); },
            .pause = [](Duration) -> Task<void> { co_return; },
            .main = &main,
        });
        controller->setOnChange([this] { ++changes; });
    }
};

std::vector<FanReading> eightFans() {
    std::vector<FanReading> fans;
    for (int index = 0; index < 8; ++index) {
        FanReading fan;
        fan.index = index;
        fan.position = index % 2 == 0 ? FanPosition::left : FanPosition::right;
        fan.rpm = 1500 + index;
        fan.minimumRPM = 1200;
        fan.maximumRPM = 5000;
        fan.targetRPM = 1500;
        fan.mode = FanMode::automatic;
        fans.push_back(fan);
    }
    return fans;
}

// The sensors' fan list handed over unchanged, as at every sampling pass: no change is published.
void BM_UpdateFansUnchanged(benchmark::State& state) {
    Setup setup;
    const auto fans = eightFans();
    setup.controller->update(fans);
    setup.changes = 0;
    const auto allocationsBefore = bench::allocationCount();
    for (auto _ : state)
        setup.controller->update(fans);
    state.counters["onChange"] = setup.changes;
    state.counters["allocations/op"] =
        benchmark::Counter(static_cast<double>(bench::allocationCount() - allocationsBefore),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateFansUnchanged);

// Ten minutes of sampling batches every 2 s, each followed by a tick, with one fan held at a fixed
// speed (range 1) or none (range 0): the requests sent after the fan's own, which are the lease
// renewals (about one per 8 s).
void BM_RequestsInTenMinutesOfTicks(benchmark::State& state) {
    const bool engaged = state.range(0) == 1;
    int requests = 0;
    for (auto _ : state) {
        Setup setup;
        setup.controller->update(eightFans());
        if (engaged) setup.controller->setChoice(FanChoice::fixed(3000), 0);
        const int before = setup.connector->requests;
        for (int batch = 0; batch < 300; ++batch) {
            setup.main.advance(2s);
            setup.controller->tick();
        }
        requests = setup.connector->requests - before;
    }
    state.counters["requests"] = requests;
}
BENCHMARK(BM_RequestsInTenMinutesOfTicks)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace fan_control_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
