#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "App/Sampling/SensorsEngine.h"

#include "Core/Samples/HistoryUnit.h"

#include "Foundation/Clock.h"

namespace varnel {

class Executor;

/// The real sampling engine, without built-in readers, between two virtual-time executors: the
/// test plays the main thread, a second manual executor serves the sampling loop, and both clocks
/// move together. Kept behind this header because the engine's coroutine helpers and the
/// interface's headers cannot meet in one file.
class EngineHarness {
public:
    /// An engine over `store` with a 2 s bar interval, 1 s detail interval and 5 s background
    /// interval; the wall clock starts at `wallStart` and follows the continuous clock.
    explicit EngineHarness(MetricsStore& store, Date wallStart = Date(std::chrono::seconds(1'700'000'000)));
    ~EngineHarness();

    SensorsEngine& sensors();
    Executor& main();
    ContinuousInstant now() const;

    /// Every batch, after it was ingested.
    std::function<void(const sampling::SampleBatch&)> onSample;

    void start();
    /// Stops the engine and lets its loop end.
    void stop();
    /// Runs both sides' work until neither has any left; time does not move.
    void flush();
    /// Moves both clocks forward by `duration`, one sampling timer at a time, handling events.
    void advance(Duration duration);

    /// One column of the day files written from a store: its series id and unit, and how many of
    /// its records hold a value.
    struct SavedColumn {
        std::string id;
        HistoryUnit unit = HistoryUnit::none;
        int values = 0;
    };
    /// Collects `store`'s closed quarter hours into a disk history in `folder` (sensor units from
    /// the series keys), flushes them as at quitting, and decodes every day file written.
    std::vector<SavedColumn> saveAndRead(const MetricsStore& store, const std::filesystem::path& folder);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace varnel
