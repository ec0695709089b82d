#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"
#include "Sensors/Access/EnergyMeter.h"
#include "Sensors/Access/EnergyReading.h"
#include "Sensors/Access/FailureCounter.h"
#include "Sensors/Access/FrequencySummary.h"
#include "Sensors/Access/HardwareDescription.h"
#include "Sensors/Access/IOReportDelta.h"
#include "Sensors/Access/IOReportKind.h"
#include "Sensors/Access/IOReportSource.h"
#include "Sensors/Access/LevelFrequency.h"
#include "Sensors/Access/PowerReadings.h"
#include "Sensors/Access/SensorsBackends.h"
#include "Sensors/Access/SensorsDemand.h"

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
    /// Whether `probe` asked the factory already.
    bool probed = false;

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

    /// Why no reader can be made on this system, as the factory answered the last attempt (`missing`,
    /// `unexpectedResponse`): known from the first failed attempt, not only once given up, and kept
    /// until a reader is made or the failures are reset. None while a reader exists or none failed.
    std::optional<UnavailableReason> unmadeReason() const noexcept {
        if (reader || failures.consecutive == 0 || failures.lastReason == UnavailableReason::repeatedFailures)
            return std::nullopt;
        return failures.lastReason;
    }

    /// Asks `factory` once, before any consumer wants the source, whether a reader can be made here,
    /// keeping nothing it makes: a refusal counts as a failed attempt (see `unmadeReason`). Does
    /// nothing after the first call or once an attempt was made.
    void probe(const SensorsBackends::IOReportFactory& factory, ContinuousInstant now);

    /// The shortest time between a reference or delta and the next delta.
    static constexpr Duration minimumDeltaSpacing = std::chrono::milliseconds(200);
    /// A channel whose counter is older than this has stopped advancing.
    static constexpr double staleAgeSeconds = 20;

    /// Whether a pass at `now` reads a delta: never without a reference (a failed re-reference or a
    /// wake leaves none, and a delta then could only fail); 0.2 s after the reference, then
    /// `spacing` (at least 0.2 s) after the last delta.
    bool isDeltaDue(ContinuousInstant now, Duration spacing = minimumDeltaSpacing) const noexcept;

    /// Reads a delta from the reader. A delta zeroes the failures and becomes `lastDelta`, read at
    /// `now`, and updates `notUpdating`; no delta is one failure, and the fifth in a row closes the
    /// state. `lastWanted` becomes `now` either way.
    std::optional<IOReportDelta> takeDelta(ContinuousInstant now);

    /// Whether the energy channel `name` belongs to `reading`: "CPU Energy" and "GPU Energy"
    /// exactly, "ANE" and "DRAM" followed only by digits.
    static bool belongsTo(EnergyReading reading, std::string_view name) noexcept;
    /// The readings of this state's kind, in order (CPU: cpu, neuralEngine, memory; GPU: gpu).
    std::span<const EnergyReading> readings() const noexcept;

    /// Marks the readings whose channels are all older than 20 s as stopped, and clears the mark
    /// when every channel has a plausible interval (over 0.001 s, at most 20 s), when no ages were
    /// reported, or when the reading has no channel in `energy`; otherwise keeps it.
    void updateNotUpdating(const std::map<std::string, double, std::less<>>& energy,
                           const std::map<std::string, double, std::less<>>& intervals,
                           const std::map<std::string, double, std::less<>>& ages);
    /// Adds the stopped readings to `power.notUpdating` and wipes their figures.
    void applyNotUpdating(PowerReadings& power) const noexcept;

    /// One frequency per CPU cluster letter: state channels of one cluster with the same state
    /// names are summed (a channel with other names is ignored), matched to the hardware's tables
    /// and levels, and ordered by level index (unknown last), then letter.
    static std::vector<LevelFrequency> cpuClusterFrequencies(
        const std::map<std::string, StateResidencies, std::less<>>& states,
        const HardwareDescription& hardware);

    /// A wanted source is stamped `now`; an open one unwanted for 300 s or more is closed.
    void keepAlive(bool wanted, ContinuousInstant now);
    static constexpr Duration idleRelease = std::chrono::seconds(300);

    /// Drops the reader, the reference and everything read; the failures, `failedAt` and
    /// `lastWanted` stay.
    void close() noexcept;

    /// Forgets the reference and the last delta instant, keeping the reader (pause and wake), so
    /// that the next pass takes a reference before any delta.
    void dropReference() noexcept {
        reference.reset();
        lastRead.reset();
    }
};

}  // namespace varnel
