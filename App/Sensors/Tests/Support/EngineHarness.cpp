/*
 * Drives a real sampling engine on two manual executors that share virtual time: the constructor
 * wires the engine with no readers and a wall clock that follows the sampling executor. Tests then
 * call start, advance or flush, and the destructor stops the engine. advance steps both clocks
 * together through each sampling deadline up to the target, running queued work after every step.
 * saveAndRead writes the store through a disk history, runs its worker until idle, then decodes
 * each day file to count the filled records per column.
 */
#include "App/Sensors/Tests/Support/EngineHarness.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "Core/DiskHistory/DiskHistory.h"
#include "Core/DiskHistory/DiskHistoryFormat.h"
#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/Tests/Support/FakeReaders.h"
#include "Foundation/ManualExecutor.h"
#include "Sensors/Access/SensorSeriesID.h"
#include "Sensors/SensorHistoryUnit.h"

namespace varnel {

using namespace std::chrono_literals;

struct EngineHarness::Parts {
    ManualExecutor main;
    ManualExecutor sampling;
    // Taken before either clock moves, so the engine's wall clock reads wallStart plus the elapsed
    // virtual time.
    ContinuousInstant start = main.now();
    Date wallStart;
    std::optional<SamplingEngine> engine;
    std::unique_ptr<SensorsEngine> sensors;
};

EngineHarness::EngineHarness(MetricsStore& store, Date wallStart) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.wallStart = wallStart;
    // The lambda holds p by reference, which stays valid because Parts lives on the heap behind
    // parts_. After the sampling clock has moved 3 s, it reads wallStart + 3 s.
    p.engine.emplace(store, SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s), p.main, p.sampling,
                     testing::FakeReaders(std::make_shared<std::vector<std::string>>()).take(),
                     [&p] { return p.wallStart + (p.sampling.now() - p.start); });
    // The member is read on each batch, so a test may set onSample after construction.
    p.engine->onSample = [this](const sampling::SampleBatch& batch) {
        if (onSample) onSample(batch);
    };
    p.sensors = SensorsEngine::of(*p.engine);
}

EngineHarness::~EngineHarness() { stop(); }

SensorsEngine& EngineHarness::sensors() { return *parts_->sensors; }
Executor& EngineHarness::main() { return parts_->main; }
ContinuousInstant EngineHarness::now() const { return parts_->main.now(); }

void EngineHarness::start() { parts_->engine->start(); }

void EngineHarness::stop() {
    if (!parts_->engine) return;
    parts_->engine->stop();
    flush();
    // Fires at most ten pending sampling timers, running queued work after each, so the loop's
    // remaining timed work can end; the cap bounds this even if timers keep being scheduled.
    for (int i = 0; i < 10 && parts_->sampling.advanceToNextTimer(); ++i)
        flush();
}

void EngineHarness::flush() {
    // Repeats until one pass runs nothing on either side, because work on one executor can post
    // work to the other.
    while (parts_->sampling.runUntilIdle() + parts_->main.runUntilIdle() > 0) {
    }
}

void EngineHarness::advance(Duration duration) {
    Parts& p = *parts_;
    // Fixed before flushing, from the main clock, so queued work cannot shift the target.
    const ContinuousInstant target = p.main.now() + duration;
    flush();
    while (const std::optional<ContinuousInstant> next = p.sampling.nextDeadline()) {
        // Deadlines past the target stay pending: advancing 3 s from 0 with timers at 1 s and 2 s
        // steps to 1 s, then 2 s, then 3 s.
        if (*next > target) break;
        // Both executors move to the same instant so their clocks never drift apart.
        p.main.advanceTo(*next);
        p.sampling.advanceTo(*next);
        flush();
    }
    p.main.advanceTo(target);
    p.sampling.advanceTo(target);
    flush();
}

std::vector<EngineHarness::SavedColumn> EngineHarness::saveAndRead(const MetricsStore& store,
                                                                   const std::filesystem::path& folder) {
    Parts& p = *parts_;
    ManualExecutor worker;
    // Wall time frozen at the current virtual instant: wallStart + 10 s after a 10 s advance.
    const Date wall = p.wallStart + (p.main.now() - p.start);
    DiskHistory history(
        DiskHistoryDirectory(folder), 3600s, DiskHistoryRetention::thirtyDays, [&p] { return p.main.now(); },
        [wall] { return wall; }, LocalCalendar(), p.main, DiskHistoryReadWorker(worker));
    history.sensorUnit = sensorHistoryUnit;
    history.collect(store);
    history.flush(DiskHistory::Reason::quit);
    while (worker.runUntilIdle() + p.main.runUntilIdle() > 0) {
    }

    std::vector<SavedColumn> columns;
    for (const DiskHistoryDirectory::Entry& entry : DiskHistoryDirectory(folder).entries()) {
        std::ifstream in(folder / entry.name, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::optional<DiskHistoryFormat::Decoded> decoded = DiskHistoryFormat::decode(bytes, entry.day);
        // A file that fails to decode is skipped without error.
        if (!decoded) continue;
        for (std::size_t i = 0; i < decoded->columns.size(); ++i) {
            SavedColumn column{std::string(decoded->columns[i].id.rawValue()), decoded->columns[i].unit, 0};
            for (const DiskHistoryFormat::Record& record : decoded->records)
                column.values += i < record.spans.size() && record.spans[i].has_value() ? 1 : 0;
            columns.push_back(std::move(column));
        }
    }
    return columns;
}

}  // namespace varnel
