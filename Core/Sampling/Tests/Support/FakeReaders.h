/*
 * Fakes for each built-in reader. One template gives them shared logging, context capture,
 * baseline aging and overridable results, and thin subclasses add the settings each reader
 * interface declares. FakeReaders builds one of each, moves ownership into a SamplingReaders for
 * the worker, and keeps raw pointers so tests can adjust the fakes and read them back.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Sampling/SamplingReaders.h"

namespace varnel::testing {

using CallLog = std::shared_ptr<std::vector<std::string>>;

/// The reader behaviour every fake shares: it writes "<name>.takeBaseline" and "<name>.sample" into
/// a shared log, keeps the contexts it was handed, and, with `usesBaseline`, needs a baseline when
/// it has none or the one it has is older than the context allows. `produce` decides what a read
/// returns (by default a sample stamped with the context's date).
template <typename Base>
class FakeReading : public Base {
public:
    using Sample = typename Base::Sample;

    FakeReading(std::string name, CallLog log) : name_(std::move(name)), log_(std::move(log)) {}

    // Example: a baseline taken at start, a context at start + 1s and a maxBaselineAge of 500ms
    // give 1s > 500ms, so a new baseline is needed.
    bool needsBaseline(const SampleContext& context) override {
        return usesBaseline && (!baseline || context.instant - *baseline > context.maxBaselineAge);
    }
    void takeBaseline(const SampleContext& context) override {
        baseline = context.instant;
        baselineContexts.push_back(context);
        note("takeBaseline");
    }
    std::optional<Sample> sample(const SampleContext& context) override {
        sampleContexts.push_back(context);
        note("sample");
        // A read also serves as the next baseline, so a reader sampled on every pass never needs a
        // separate baseline.
        if (usesBaseline) baseline = context.instant;
        // `produce` replaces the default result completely and may return nullopt to model a
        // failed read.
        if (produce) return produce(context);
        Sample sample{};
        sample.timestamp = context.date;
        return sample;
    }

    bool usesBaseline = false;
    std::optional<ContinuousInstant> baseline;
    std::function<std::optional<Sample>(const SampleContext&)> produce;
    std::vector<SampleContext> baselineContexts;
    std::vector<SampleContext> sampleContexts;

protected:
    void note(const char* call) { log_->push_back(name_ + "." + call); }

private:
    std::string name_;
    CallLog log_;
};

// Plain fakes for readers whose interface adds nothing to MetricProvider.
template <typename Sample>
using FakeReader = FakeReading<MetricProvider<Sample>>;

class FakeDiskReader final : public FakeReading<DiskReader> {
public:
    using FakeReading::FakeReading;
    const std::optional<std::string>& spaceVolume() const override { return spaceVolume_; }
    void setSpaceVolume(const std::optional<std::string>& mountPoint) override { spaceVolume_ = mountPoint; }

private:
    std::optional<std::string> spaceVolume_;
};

class FakeBatteryReader final : public FakeReading<BatteryReader> {
public:
    using FakeReading::FakeReading;
    // Tri-state answer: nullopt means the fake does not know whether a battery is present.
    std::optional<bool> hasBattery() const override { return hasBatteryValue; }
    std::optional<bool> hasBatteryValue;
};

class FakeProcessReader final : public FakeReading<ProcessReader> {
public:
    using FakeReading::FakeReading;
    std::int64_t limit() const override { return limit_; }
    void setLimit(std::int64_t limit) override { limit_ = limit; }
    Duration minimumInterval() const override { return minimumInterval_; }
    void setMinimumInterval(Duration interval) override { minimumInterval_ = interval; }
    void setReadsStorage(bool reads) override { readsStorage_ = reads; }
    // Not an override. It lets tests see what the worker last set.
    bool readsStorage() const { return readsStorage_; }

private:
    // The starting values the worker is expected to replace from the plan.
    std::int64_t limit_ = 8;
    Duration minimumInterval_ = std::chrono::seconds(3);
    bool readsStorage_ = true;
};

/// Holds a "monitor" from its first baseline until reset(); the tests set unavailability and the
/// window start by hand.
class FakeNetworkProcessReader final : public FakeReading<NetworkProcessReader> {
public:
    using FakeReading::FakeReading;
    std::int64_t limit() const override { return limit_; }
    void setLimit(std::int64_t limit) override { limit_ = limit; }
    Duration minimumInterval() const override { return minimumInterval_; }
    void setMinimumInterval(Duration interval) override { minimumInterval_ = interval; }
    Duration answerTimeout() const override { return answerTimeout_; }
    void setAnswerTimeout(Duration timeout) override { answerTimeout_ = timeout; }
    bool hasMonitor() const override { return monitor; }
    bool isUnavailable() const override { return unavailable; }
    std::optional<Date> lastWindowStart() const override { return windowStart; }
    // Also forgets the baseline, so the next read with usesBaseline set needs a new baseline
    // first.
    void reset() override {
        note("reset");
        monitor = false;
        unavailable = false;
        baseline.reset();
        windowStart.reset();
    }
    // Reports a monitor from the first baseline on, then records the baseline like any other
    // reader.
    void takeBaseline(const SampleContext& context) override {
        monitor = true;
        FakeReading::takeBaseline(context);
    }
    // Only records the call. It has no effect on later reads.
    void prepareFor(ContinuousInstant pass, Duration interval) override {
        preparedFor.emplace_back(pass, interval);
    }

    bool monitor = false;
    /// The passes it was told of, with their interval.
    std::vector<std::pair<ContinuousInstant, Duration>> preparedFor;
    bool unavailable = false;
    std::optional<Date> windowStart;

private:
    std::int64_t limit_ = 8;
    Duration minimumInterval_ = std::chrono::seconds(3);
    Duration answerTimeout_ = std::chrono::milliseconds(100);
};

/// One fake of every built-in reader, all writing into one log. `take()` hands them to a worker;
/// the raw pointers stay valid as long as the worker lives.
struct FakeReaders {
    explicit FakeReaders(CallLog log_) : log(std::move(log_)) {}

    // Each call makes new fakes and repoints the fields at them, so the fields track the readers
    // from the most recent call only.
    SamplingReaders take() {
        SamplingReaders readers;
        cpu = make<FakeReader<sampling::CPUSample>>(readers.cpu, "cpu");
        memory = make<FakeReader<sampling::MemorySample>>(readers.memory, "memory");
        network = make<FakeReader<sampling::NetworkSample>>(readers.network, "network");
        disks = make<FakeDiskReader>(readers.disks, "disks");
        battery = make<FakeBatteryReader>(readers.battery, "battery");
        processes = make<FakeProcessReader>(readers.processes, "processes");
        networkProcesses = make<FakeNetworkProcessReader>(readers.networkProcesses, "networkProcesses");
        gpu = make<FakeReader<sampling::GPUSample>>(readers.gpu, "gpu");
        return readers;
    }

    CallLog log;
    FakeReader<sampling::CPUSample>* cpu = nullptr;
    FakeReader<sampling::MemorySample>* memory = nullptr;
    FakeReader<sampling::NetworkSample>* network = nullptr;
    FakeDiskReader* disks = nullptr;
    FakeBatteryReader* battery = nullptr;
    FakeProcessReader* processes = nullptr;
    FakeNetworkProcessReader* networkProcesses = nullptr;
    FakeReader<sampling::GPUSample>* gpu = nullptr;

private:
    // Moves the new fake into the reader slot and returns a non-owning pointer to it.
    template <typename Fake, typename Interface>
    Fake* make(std::unique_ptr<Interface>& slot, const char* name) {
        auto fake = std::make_unique<Fake>(name, log);
        Fake* pointer = fake.get();
        slot = std::move(fake);
        return pointer;
    }
};

}  // namespace varnel::testing
