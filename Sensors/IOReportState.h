#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Sensors/EnergyMeter.h"
#include "Sensors/EnergyReading.h"
#include "Sensors/FailureCounter.h"
#include "Sensors/FrequencySummary.h"
#include "Sensors/IOReportDelta.h"
#include "Sensors/IOReportKind.h"
#include "Sensors/IOReportSource.h"
#include "Sensors/LevelFrequency.h"
#include "Sensors/SensorsBackends.h"
#include "Sensors/SensorsDemand.h"

namespace varnel {

/// The provider's state of one IOReport source between passes. Sampling thread only.
struct IOReportState {
    IOReportKind kind;
    /// The open reader; empty while closed.
    std::shared_ptr<IOReportSource> reader;
    /// Consecutive failed opens, references and deltas.
    FailureCounter failures;
    /// The pass instant of the last failed open or reference.
    std::optional<ContinuousInstant> failedAt;
    /// When the current reference sample was taken.
    std::optional<ContinuousInstant> reference;
    /// When the last delta since the reference was read.
    std::optional<ContinuousInstant> lastRead;
    /// The last instant a consumer wanted this source, or when it was paused.
    std::optional<ContinuousInstant> lastWanted;
    /// Meter name ("CPU Energy", "ANE", "DRAM"; "GPU Energy") → its meter.
    std::map<std::string, EnergyMeter, std::less<>> meters;
    /// The last CPU cluster frequencies (CPU state only).
    std::vector<LevelFrequency> cpuFrequencies;
    /// The last GPU frequency summary (GPU state only).
    std::optional<FrequencySummary> gpuFrequency;
    /// The figures of this source whose counters stopped advancing.
    std::set<EnergyReading> notUpdating;
    std::optional<IOReportDelta> lastDelta;

    explicit IOReportState(IOReportKind stateKind) noexcept : kind(stateKind) {}

    /// The meters of a kind, in order: "CPU Energy", "ANE", "DRAM" (batched) or "GPU Energy"
    /// (continuous).
    static const std::vector<std::string>& meterNames(IOReportKind kind);

    /// The pace of the CPU deltas, the CPU baseline age and the power-rail reading of the CPU
    /// estimate: 1.9 s when `demand` asks for CPU detail and is not power-constrained, else 4.9 s.
    static Duration cpuCadence(const SensorsDemand& demand) noexcept;

    /// Makes the reader through `factory` when there is none and takes its reference. Does nothing
    /// once given up or when an attempt already failed at `now`. A factory error or a failed
    /// reference is one failure (with the factory's reason, or `repeatedFailures`), stamped `now`;
    /// a reference resets `lastRead` and puts fresh meters, reset at `now`, in place.
    void takeBaseline(const SensorsBackends::IOReportFactory& factory, ContinuousInstant now);
};

}  // namespace varnel
