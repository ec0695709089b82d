/*
 * Keeps the state of one IOReport source, CPU or GPU kind, from one pass to the next. It builds a
 * reader through the factory when needed, takes a reference sample, and then reads deltas against
 * that reference no closer together than the minimum spacing. It counts failures along the way and
 * closes the reader once the counter gives up or the source has gone unwanted long enough.
 * takeBaseline must set `reference` before isDeltaDue can return true. Each delta refreshes
 * `notUpdating`, which applyNotUpdating later wipes from the power figures.
 */
#include "Sensors/Access/IOReportState.h"

#include <algorithm>
#include <array>
#include <ranges>
#include <utility>

#include "Sensors/Access/IOReportReader.h"

namespace varnel {

using namespace std::chrono_literals;

const std::vector<std::string>& IOReportState::meterNames(IOReportKind kind) {
    // Function-local statics are built once, so the returned references stay valid for the life of
    // the program.
    static const std::vector<std::string> cpu{"CPU Energy", "ANE", "DRAM"};
    static const std::vector<std::string> gpu{"GPU Energy"};
    return kind == IOReportKind::cpu ? cpu : gpu;
}

Duration IOReportState::cpuCadence(const SensorsDemand& demand) noexcept {
    const bool detail = demand.cpuPerformance == SensorsDemand::CPUPerformance::detail;
    // For example, detail demand on a power-constrained system still gets 4.9 s; only detail
    // without the constraint gets 1.9 s.
    return detail && !demand.isPowerConstrained ? Duration(1900ms) : Duration(4900ms);
}

void IOReportState::takeBaseline(const SensorsBackends::IOReportFactory& factory, ContinuousInstant now) {
    if (failures.isGivenUp()) return;
    // Allows one attempt per pass instant, so a second call in the same pass after a failure
    // neither retries nor counts another failure.
    if (failedAt == now) return;
    if (!reader) {
        // A null factory is treated as if the factory had answered `missing`, so unmadeReason
        // reports `missing`.
        auto made = factory ? factory(kind) : std::unexpected(UnavailableReason::missing);
        if (!made) {
            failedAt = now;
            failures.fail(made.error());
            return;
        }
        // The reader is kept even if the reference below fails, so the next pass retries the
        // reference with the same reader.
        reader = std::move(*made);
    }
    if (!reader->takeReference()) {
        failedAt = now;
        failures.fail();
        // Without a reference there is no delta to read: forget the last one too, so the pass
        // does not try a delta and count a second failure at the same instant.
        dropReference();
        return;
    }
    reference = now;
    // Clearing lastRead makes isDeltaDue measure the first delta from this reference.
    lastRead.reset();
    const EnergyMeter::Cadence cadence =
        kind == IOReportKind::cpu ? EnergyMeter::Cadence::batched : EnergyMeter::Cadence::continuous;
    for (const std::string& name : meterNames(kind)) {
        EnergyMeter meter(cadence);
        meter.reset(now);
        // insert_or_assign replaces any old meter with a fresh one reset at `now`, so energy from
        // before the new reference is not carried over.
        meters.insert_or_assign(name, meter);
    }
}

void IOReportState::probe(const SensorsBackends::IOReportFactory& factory, ContinuousInstant now) {
    // std::exchange sets `probed` even when a later condition returns early, so the factory is
    // asked at most once per state.
    if (std::exchange(probed, true) || reader || failures.consecutive > 0 || failedAt) return;
    auto made = factory ? factory(kind) : std::unexpected(UnavailableReason::missing);
    // A reader made here is discarded; only a refusal is recorded.
    if (made) return;
    failedAt = now;
    failures.fail(made.error());
}

bool IOReportState::isDeltaDue(ContinuousInstant now, Duration spacing) const noexcept {
    if (!reader || !reference) return false;
    if (!lastRead) return now - *reference >= minimumDeltaSpacing;
    // With spacing 1.9 s and lastRead at t = 10 s, a delta is due from t = 11.9 s; a spacing of
    // 0.1 s is raised to 0.2 s.
    return now - *lastRead >= std::max(spacing, minimumDeltaSpacing);
}

std::optional<IOReportDelta> IOReportState::takeDelta(ContinuousInstant now) {
    // Stamped even on failure, so keepAlive's idle time counts from this attempt.
    lastWanted = now;
    std::optional<IOReportDelta> delta;
    // Without a reader the delta stays empty, and that counts as a failure too.
    if (reader) delta = reader->readDelta();
    if (!delta) {
        failures.fail();
        // close keeps the failure counter, so takeBaseline keeps returning early until the counter
        // is reset.
        if (failures.isGivenUp()) close();
        return std::nullopt;
    }
    failures.reset();
    lastRead = now;
    lastDelta = delta;
    updateNotUpdating(delta->energy, delta->intervals, delta->ages);
    return delta;
}

bool IOReportState::belongsTo(EnergyReading reading, std::string_view name) noexcept {
    switch (reading) {
        case EnergyReading::cpu:
            return name == "CPU Energy";
        case EnergyReading::gpu:
            return name == "GPU Energy";
        case EnergyReading::neuralEngine:
            return IOReportReader::isNumberedChannel(name, "ANE");
        case EnergyReading::memory:
            return IOReportReader::isNumberedChannel(name, "DRAM");
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

std::span<const EnergyReading> IOReportState::readings() const noexcept {
    static constexpr std::array<EnergyReading, 3> cpu{EnergyReading::cpu, EnergyReading::neuralEngine,
                                                      EnergyReading::memory};
    static constexpr std::array<EnergyReading, 1> gpu{EnergyReading::gpu};
    if (kind == IOReportKind::cpu) return cpu;
    return gpu;
}

void IOReportState::updateNotUpdating(const std::map<std::string, double, std::less<>>& energy,
                                      const std::map<std::string, double, std::less<>>& intervals,
                                      const std::map<std::string, double, std::less<>>& ages) {
    for (const EnergyReading reading : readings()) {
        // `stale` and `fresh` start true and any single channel can clear them; the tests are
        // written as !(x > y), so NaN ages or intervals count as neither stale nor fresh.
        bool any = false, stale = true, fresh = true;
        for (const auto& [name, joules] : energy) {
            if (!belongsTo(reading, name)) continue;
            any = true;
            const auto age = ages.find(name);
            if (age == ages.end() || !(age->second > staleAgeSeconds)) stale = false;
            const auto interval = intervals.find(name);
            if (interval == intervals.end() || !(interval->second > 0.001 && interval->second <= 20))
                fresh = false;
        }
        // Example: ANE0 aged 25 s and ANE1 aged 3 s is not stale; if both intervals are 1.0 the
        // mark is erased, and with an interval of 0 the mark is left as it was.
        if (!any)
            notUpdating.erase(reading);
        else if (stale)
            notUpdating.insert(reading);
        else if (fresh || ages.empty())
            notUpdating.erase(reading);
    }
}

void IOReportState::applyNotUpdating(PowerReadings& power) const noexcept {
    for (const EnergyReading reading : notUpdating) {
        power.notUpdating.insert(reading);
        switch (reading) {
            case EnergyReading::cpu:
                power.cpu.reset();
                break;
            case EnergyReading::gpu:
                power.gpu.reset();
                break;
            case EnergyReading::neuralEngine:
                power.neuralEngine.reset();
                break;
            case EnergyReading::memory:
                power.memory.reset();
                break;
        }
    }
}

std::vector<LevelFrequency> IOReportState::cpuClusterFrequencies(
    const std::map<std::string, StateResidencies, std::less<>>& states, const HardwareDescription& hardware) {
    // The map walks the channels in ascending name order, so the first channel of a cluster wins.
    std::map<char, StateResidencies> clusters;
    for (const auto& [name, channel] : states) {
        const std::optional<char> letter = IOReportReader::clusterLetter(name);
        if (!letter) continue;
        // The first channel of a letter is copied as the running sum; later channels with
        // identical state names are added element by element.
        const auto [entry, inserted] = clusters.try_emplace(*letter, channel);
        if (inserted || entry->second.names != channel.names) continue;
        std::vector<std::int64_t>& sums = entry->second.residencies;
        const std::size_t count = std::min(sums.size(), channel.residencies.size());
        // Sums are cut to the shorter length: a sum of 5 states plus a channel of 4 leaves 4
        // summed states.
        sums.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            sums[i] += channel.residencies[i];
    }
    std::vector<LevelFrequency> result;
    result.reserve(clusters.size());
    for (const auto& [letter, channel] : clusters) {
        // Counting only the active states picks the hardware table of matching size; when no table
        // matches, the summary is computed without one.
        const auto active = static_cast<std::size_t>(std::ranges::count_if(
            channel.names, [](const std::string& n) { return !FrequencySummary::isInactiveStateName(n); }));
        const std::optional<FrequencyTable> table =
            FrequencyTable::matching(active, hardware.frequencyTables);
        LevelFrequency frequency;
        frequency.clusterType = std::string(1, letter);
        frequency.summary =
            FrequencySummary::compute(channel.names, channel.residencies, table ? &*table : nullptr, false);
        if (const std::optional<PerformanceLevelInfo> level = hardware.level(frequency.clusterType)) {
            frequency.levelIndex = level->index;
            frequency.levelName = level->name;
            frequency.logicalCPUs = level->logicalCPUs;
        }
        result.push_back(std::move(frequency));
    }
    // Example: E at level 1, P at level 0 and X with no level sort as P, E, X; two entries without
    // a level are ordered by letter.
    std::ranges::stable_sort(result, [](const LevelFrequency& a, const LevelFrequency& b) {
        if (a.levelIndex.has_value() != b.levelIndex.has_value()) return a.levelIndex.has_value();
        if (a.levelIndex != b.levelIndex) return *a.levelIndex < *b.levelIndex;
        return a.clusterType < b.clusterType;
    });
    return result;
}

void IOReportState::keepAlive(bool wanted, ContinuousInstant now) {
    if (wanted) {
        lastWanted = now;
        return;
    }
    // A source that was never stamped wanted is never closed here.
    if (reader && lastWanted && now - *lastWanted >= idleRelease) close();
}

// `probed` is also left untouched, so a closed state is never probed again.
void IOReportState::close() noexcept {
    reader.reset();
    reference.reset();
    lastRead.reset();
    meters.clear();
    cpuFrequencies.clear();
    gpuFrequency.reset();
    notUpdating.clear();
    lastDelta.reset();
}

}  // namespace varnel
