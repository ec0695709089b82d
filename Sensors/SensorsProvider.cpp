/*
 * Runs the sensor reads of each sampling pass over three kinds of source: the SMC, and the CPU and
 * GPU IOReport states. A full pass reads whatever the demand names and fills an availability table
 * per source. A live-only pass reads just the CPU and GPU temperatures and the fans from the SMC.
 * IOReport deltas feed named energy meters, each pass reads power from them subject to a maximum
 * age, and frequency figures are cached between deltas. Pause, suspend and wake tear down
 * connections, references and learned state to different depths.
 */
#include "Sensors/SensorsProvider.h"

#include <algorithm>
#include <ranges>

#include "Sensors/Access/FrequencySummary.h"
#include "Sensors/Access/FrequencyTable.h"
#include "Sensors/Access/IOReportReader.h"
#include "Sensors/Access/PowerRailEstimate.h"

namespace varnel {

namespace {

// The power of `meters[name]` when it was obtained at most `maximumAge` before `now`.
std::optional<double> meterPower(const IOReportState& state, std::string_view name, ContinuousInstant now,
                                 Duration maximumAge) {
    // No meter of that name means no figure; the age check itself belongs to the meter.
    const auto meter = state.meters.find(name);
    if (meter == state.meters.end()) return std::nullopt;
    return meter->second.power(now, maximumAge);
}

// Makes a missing meter on first use with the state's cadence: batched for the CPU kind and
// continuous otherwise, the same as takeBaseline puts in place.
EnergyMeter& meterFor(IOReportState& state, std::string_view name) {
    auto found = state.meters.find(name);
    if (found == state.meters.end()) {
        const EnergyMeter::Cadence cadence = state.kind == IOReportKind::cpu
                                                 ? EnergyMeter::Cadence::batched
                                                 : EnergyMeter::Cadence::continuous;
        found = state.meters.emplace(std::string(name), EnergyMeter(cadence)).first;
    }
    return found->second;
}

std::optional<double> lookup(const std::map<std::string, double, std::less<>>& map, std::string_view name) {
    const auto found = map.find(name);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

// Feeds a numbered reading's meter: the summed energy of its channels and the longest interval,
// the latter only when every channel has one.
void feedSummed(IOReportState& state, const IOReportDelta& delta, EnergyReading reading,
                std::string_view meter, ContinuousInstant now) {
    // Example: channels of the reading holding 2 J over 1.0 s and 3 J over 1.2 s give 5 J over 1.2
    // s. If the second lacked an interval, the meter would get 5 J with no interval. With no
    // matching channel both stay empty and the meter is fed nothing.
    std::optional<double> joules, interval;
    bool everyInterval = true;
    for (const auto& [name, energy] : delta.energy) {
        if (!IOReportState::belongsTo(reading, name)) continue;
        joules = joules.value_or(0) + energy;
        const std::optional<double> seconds = lookup(delta.intervals, name);
        if (!seconds)
            everyInterval = false;
        else
            interval = std::max(interval.value_or(*seconds), *seconds);
    }
    if (!everyInterval) interval.reset();
    meterFor(state, meter).add(joules, interval, now);
}

/// The meter an energy reading is kept in.
std::string_view meterName(EnergyReading reading) noexcept {
    switch (reading) {
        case EnergyReading::cpu:
            return "CPU Energy";
        case EnergyReading::gpu:
            return "GPU Energy";
        case EnergyReading::neuralEngine:
            return "ANE";
        case EnergyReading::memory:
            return "DRAM";
    }
    // This is reached only for a value outside the four enumerators, and falls back to the CPU
    // meter.
    return "CPU Energy";
}

/// Wipes the figure of every meter a channel of `delta.missing` feeds: it is missing for the pass.
void wipeMissing(IOReportState& state, const IOReportDelta& delta, ContinuousInstant now) {
    // This runs after the meters are fed, so a missing channel's meter is reset even when the same
    // delta added to it.
    for (const std::string& name : delta.missing)
        for (const EnergyReading reading : state.readings())
            if (IOReportState::belongsTo(reading, name)) meterFor(state, meterName(reading)).reset(now);
}

}  // namespace

// Wanted means not paused, asked for by the demand and not disabled. needsBaseline uses its own
// test, which ignores the pause.
bool SensorsProvider::isCPUWanted() const noexcept {
    return !isPaused_ && demand_.cpuPerformance != SensorsDemand::CPUPerformance::none &&
           !isDisabled(SensorSource::ioReportCPU);
}

bool SensorsProvider::isGPUWanted() const noexcept {
    return !isPaused_ && demand_.gpuPerformance && !isDisabled(SensorSource::ioReportGPU);
}

void SensorsProvider::forgetPowerRail() noexcept {
    smc_.cpuFallback.reset();
    smc_.cpuFallbackRead.reset();
}

bool SensorsProvider::needsBaseline(const SampleContext& context) {
    const ContinuousInstant now = context.instant;
    // Age is measured from the last delta, or from the reference when no delta has been read
    // since.
    const auto last = [](const IOReportState& s) { return s.lastRead ? s.lastRead : s.reference; };
    if (demand_.cpuPerformance != SensorsDemand::CPUPerformance::none &&
        !isDisabled(SensorSource::ioReportCPU) && !cpu_.failures.isGivenUp()) {
        const std::optional<ContinuousInstant> read = last(cpu_);
        if (!read) return true;
        // The CPU baseline tolerates at least two cadences: 2 × 1.9 s = 3.8 s when detail is
        // wanted and power is not constrained, otherwise 9.8 s, unless maxBaselineAge is longer. A
        // source that has given up never asks for a baseline.
        if (now - *read > std::max(2 * IOReportState::cpuCadence(demand_), context.maxBaselineAge))
            return true;
    }
    if (demand_.gpuPerformance && !isDisabled(SensorSource::ioReportGPU) && !gpu_.failures.isGivenUp()) {
        const std::optional<ContinuousInstant> read = last(gpu_);
        if (!read) return true;
        // The GPU has no cadence term and goes by maxBaselineAge alone.
        if (now - *read > context.maxBaselineAge) return true;
    }
    return false;
}

void SensorsProvider::takeBaseline(const SampleContext& context) {
    // Any baseline or sample ends a pause. Sources that have given up are skipped inside
    // IOReportState::takeBaseline.
    isPaused_ = false;
    if (demand_.cpuPerformance != SensorsDemand::CPUPerformance::none &&
        !isDisabled(SensorSource::ioReportCPU))
        cpu_.takeBaseline(backends_.ioReport, context.instant);
    if (demand_.gpuPerformance && !isDisabled(SensorSource::ioReportGPU))
        gpu_.takeBaseline(backends_.ioReport, context.instant);
}

std::optional<SensorsSample> SensorsProvider::sample(const SampleContext& context) {
    isPaused_ = false;
    if (!hardware_) {
        // The hardware description and catalog are made once, on the first sample; a missing
        // hardware function gives a default description.
        hardware_ = backends_.hardware ? backends_.hardware() : HardwareDescription{};
        catalog_.emplace(hardware_->chip, hardware_->modelIdentifier
                                              ? std::optional<std::string_view>(*hardware_->modelIdentifier)
                                              : std::nullopt);
    }
    if (!catalog_) return std::nullopt;
    return context.isLiveOnly ? livePass(context) : fullPass(context);
}

SensorsSample SensorsProvider::fullPass(const SampleContext& context) {
    const ContinuousInstant now = context.instant;
    SensorsSample sample;
    sample.timestamp = context.date;
    SensorsAvailability& table = sample.availability;

    // A CPU power estimate without CPU performance still needs the SMC rails.
    const bool estimateOnly =
        demand_.cpuPowerEstimate && demand_.cpuPerformance == SensorsDemand::CPUPerformance::none;
    const bool readsSMC = !demand_.groups.empty() || demand_.others ||
                          demand_.fans != SensorsDemand::FanDetail::none || !demand_.power.empty() ||
                          estimateOnly;
    if (readsSMC) {
        if (isDisabled(SensorSource::smc))
            table.set(SensorSource::smc, SourceStatus::unavailable(UnavailableReason::disabledInSettings));
        else
            table.set(SensorSource::smc, smc_.runPass(sample, *catalog_, now, demand_, hardware_, hid_,
                                                      backends_, calibration_));
    }
    // This is read after the SMC pass, which receives the HID state and may set its status.
    if (hid_.status) table.set(SensorSource::hid, *hid_.status);

    // A source this system has not (no counters, no driver figures) is known from the first pass
    // that reads sensors, before any view asks for its figures: the sensors dropdown then opens with
    // the notice it keeps.
    const auto knownUnmade = [&](SensorSource source, IOReportState& state) {
        // Probes only on passes that read the SMC, and never for a disabled source. When the state
        // then reports a reason it was not made, the source is marked unavailable with that
        // reason.
        if (!readsSMC || isDisabled(source)) return;
        state.probe(backends_.ioReport, now);
        if (const std::optional<UnavailableReason> reason = state.unmadeReason())
            table.set(source, SourceStatus::unavailable(*reason));
    };
    if (demand_.gpuPerformance) {
        table.set(SensorSource::ioReportGPU,
                  isDisabled(SensorSource::ioReportGPU)
                      ? SourceStatus::unavailable(UnavailableReason::disabledInSettings)
                      : readGPU(sample, *hardware_, now));
    } else {
        knownUnmade(SensorSource::ioReportGPU, gpu_);
    }
    if (demand_.cpuPerformance != SensorsDemand::CPUPerformance::none) {
        table.set(SensorSource::ioReportCPU,
                  isDisabled(SensorSource::ioReportCPU)
                      ? SourceStatus::unavailable(UnavailableReason::disabledInSettings)
                      : readCPU(sample, *hardware_, now));
        PowerRailState rail{demand_, smc_, cpu_, calibration_, backends_};
        // A CPU energy counter that stopped advancing switches to the power-rail estimate and
        // restarts the calibration window. A working counter drops the rail fallback instead, and
        // learns the rail ratio only when the CPU source was available this pass.
        if (sample.power.notUpdating.contains(EnergyReading::cpu)) {
            calibration_.window.reset();
            rail.estimateCPUPower(sample, *hardware_, now);
        } else {
            forgetPowerRail();
            if (table[SensorSource::ioReportCPU] == SourceStatus::available())
                rail.learnPowerRailRatio(*hardware_, now);
        }
    } else {
        knownUnmade(SensorSource::ioReportCPU, cpu_);
    }

    // Both states are told each pass whether they are still wanted, even when they were not read.
    cpu_.keepAlive(isCPUWanted(), now);
    gpu_.keepAlive(isGPUWanted(), now);
    return sample;
}

SensorsSample SensorsProvider::livePass(const SampleContext& context) {
    // Live passes read only these two groups.
    static const std::set<SensorGroup> liveGroups{SensorGroup::cpu, SensorGroup::gpu};
    const ContinuousInstant now = context.instant;
    SensorsSample sample;
    sample.timestamp = context.date;
    // A disabled SMC, or one that cannot open or has given up, yields a sample that holds just
    // that status.
    if (isDisabled(SensorSource::smc)) {
        sample.availability.set(SensorSource::smc,
                                SourceStatus::unavailable(UnavailableReason::disabledInSettings));
        return sample;
    }
    if (const std::optional<SourceStatus> status = smc_.ensureOpen(now, backends_.smc)) {
        sample.availability.set(SensorSource::smc, *status);
        return sample;
    }
    SMCPassContext pass = smc_.beginPass();
    sample.temperatures = smc_.readTemperatures(liveGroups, catalog_->groups, pass, false, hid_,
                                                backends_.hid, demand_.disabledSources, now);
    if (!sample.temperatures.empty()) {
        // Gives the catalog index of a group; a group absent from the catalog sorts as index 0.
        const auto position = [&](SensorGroup group) {
            const auto found = std::ranges::find(catalog_->groups, group, &TemperatureGroupDefinition::group);
            return found == catalog_->groups.end() ? 0 : found - catalog_->groups.begin();
        };
        // Cached readings of groups not read now stay; those read now are replaced.
        std::erase_if(smc_.temperatures, [&](const TemperatureGroupReading& cached) {
            return std::ranges::find(sample.temperatures, cached.group, &TemperatureGroupReading::group) !=
                   sample.temperatures.end();
        });
        // Example: with catalog order cpu, gpu, ssd and a cache of ssd, cpu, reading cpu erases it
        // and appends it again (ssd, cpu), and the stable sort restores cpu, ssd.
        smc_.temperatures.insert(smc_.temperatures.end(), sample.temperatures.begin(),
                                 sample.temperatures.end());
        std::ranges::stable_sort(smc_.temperatures, {},
                                 [&](const TemperatureGroupReading& r) { return position(r.group); });
    }
    sample.fans = smc_.readFans(pass, false, catalog_->fanPositions);
    // finishPass takes the pass back, keeps its caches and turns its counts into the status.
    sample.availability.set(SensorSource::smc, smc_.finishPass(std::move(pass), now));
    return sample;
}

SourceStatus SensorsProvider::readGPU(SensorsSample& sample, const HardwareDescription& hardware,
                                      ContinuousInstant now) {
    IOReportState& s = gpu_;
    if (s.failures.isGivenUp()) return s.failures.givenUpStatus();
    // A missing reader or reference is remade here. The given-up check then runs again, because
    // that attempt may have pushed the count over.
    if (!s.reader || !s.reference) s.takeBaseline(backends_.ioReport, now);
    if (s.failures.isGivenUp()) return s.failures.givenUpStatus();
    if (const std::optional<UnavailableReason> reason = s.unmadeReason())
        return SourceStatus::unavailable(*reason);
    if (s.isDeltaDue(now)) {
        const std::optional<IOReportDelta> delta = s.takeDelta(now);
        // A failed delta returns before the sample is filled, so this pass has no GPU figures; the
        // status stays available until the failures give up.
        if (!delta) return s.failures.isGivenUp() ? s.failures.givenUpStatus() : SourceStatus::available();
        meterFor(s, "GPU Energy")
            .add(lookup(delta->energy, "GPU Energy"), lookup(delta->intervals, "GPU Energy"), now);
        // Missing channels are wiped after feeding, so the wipe wins over the values just added.
        wipeMissing(s, *delta, now);
        const auto channel = delta->states.find("GPUPH");
        // A delta without a GPUPH channel clears the cached frequency.
        if (channel == delta->states.end()) {
            s.gpuFrequency.reset();
        } else {
            const StateResidencies& states = channel->second;
            // The state count is the hardware's own count when known, otherwise the number of
            // state names that are not inactive. That count selects the frequency table, if one
            // matches.
            const std::size_t count =
                hardware.gpuStateCount
                    ? static_cast<std::size_t>(*hardware.gpuStateCount)
                    : static_cast<std::size_t>(std::ranges::count_if(states.names, [](const std::string& n) {
                          return !FrequencySummary::isInactiveStateName(n);
                      }));
            const std::optional<FrequencyTable> table =
                FrequencyTable::matching(count, hardware.frequencyTables);
            s.gpuFrequency =
                FrequencySummary::compute(states.names, states.residencies, table ? &*table : nullptr, true);
        }
    }
    // Frequency and power come from the cache and the meters, so passes between deltas repeat
    // them. The meter gives no power once its figure is older than gpuPowerMaximumAge.
    sample.frequencies.gpu = s.gpuFrequency;
    sample.power.gpu = meterPower(s, "GPU Energy", now, gpuPowerMaximumAge);
    s.applyNotUpdating(sample.power);
    return SourceStatus::available();
}

SourceStatus SensorsProvider::readCPU(SensorsSample& sample, const HardwareDescription& hardware,
                                      ContinuousInstant now) {
    IOReportState& s = cpu_;
    if (s.failures.isGivenUp()) return s.failures.givenUpStatus();
    if (!s.reader || !s.reference) s.takeBaseline(backends_.ioReport, now);
    if (s.failures.isGivenUp()) return s.failures.givenUpStatus();
    if (const std::optional<UnavailableReason> reason = s.unmadeReason())
        return SourceStatus::unavailable(*reason);
    // Follows the same flow as readGPU, with deltas paced by the CPU cadence. ANE and DRAM sum
    // their numbered channels, while CPU Energy reads its single channel.
    if (s.isDeltaDue(now, IOReportState::cpuCadence(demand_))) {
        const std::optional<IOReportDelta> delta = s.takeDelta(now);
        if (!delta) return s.failures.isGivenUp() ? s.failures.givenUpStatus() : SourceStatus::available();
        meterFor(s, "CPU Energy")
            .add(lookup(delta->energy, "CPU Energy"), lookup(delta->intervals, "CPU Energy"), now);
        feedSummed(s, *delta, EnergyReading::neuralEngine, "ANE", now);
        feedSummed(s, *delta, EnergyReading::memory, "DRAM", now);
        wipeMissing(s, *delta, now);
        // Cluster frequencies are replaced on each delta and reused in between.
        s.cpuFrequencies = IOReportState::cpuClusterFrequencies(delta->states, hardware);
    }
    sample.frequencies.cpu = s.cpuFrequencies;
    sample.power.cpu = meterPower(s, "CPU Energy", now, cpuPowerMaximumAge);
    sample.power.neuralEngine = meterPower(s, "ANE", now, cpuPowerMaximumAge);
    sample.power.memory = meterPower(s, "DRAM", now, cpuPowerMaximumAge);
    s.applyNotUpdating(sample.power);
    return SourceStatus::available();
}

void SensorsProvider::pause(ContinuousInstant now) {
    // Pause drops the SMC and HID connections, the rail fallback, the calibration and the IOReport
    // references, but leaves the readers open.
    isPaused_ = true;
    smc_.backend.reset();
    forgetPowerRail();
    calibration_.window.reset();
    hid_.source.reset();
    hid_.status.reset();
    for (IOReportState* s : {&cpu_, &gpu_}) {
        // lastWanted is stamped only when unset, so an earlier instant keeps counting toward the
        // idle release.
        if (s->reader && !s->lastWanted) s->lastWanted = now;
        s->dropReference();
    }
}

std::optional<ContinuousInstant> SensorsProvider::idleReleaseDeadline() const {
    // The deadline is the earliest lastWanted + idleRelease over open, unwanted readers that have
    // a stamp; there is none when no reader qualifies.
    std::optional<ContinuousInstant> deadline;
    const auto consider = [&](const IOReportState& s, bool wanted) {
        if (!s.reader || wanted || !s.lastWanted) return;
        const ContinuousInstant candidate = *s.lastWanted + IOReportState::idleRelease;
        if (!deadline || candidate < *deadline) deadline = candidate;
    };
    consider(cpu_, isCPUWanted());
    consider(gpu_, isGPUWanted());
    return deadline;
}

void SensorsProvider::releaseIdle(ContinuousInstant now) {
    // Re-applies the current wanted state to both sources outside a pass.
    cpu_.keepAlive(isCPUWanted(), now);
    gpu_.keepAlive(isGPUWanted(), now);
}

// Goes further than pause: the IOReport readers are closed as well.
void SensorsProvider::suspend() {
    smc_.backend.reset();
    forgetPowerRail();
    calibration_.window.reset();
    cpu_.close();
    gpu_.close();
    hid_.source.reset();
    hid_.status.reset();
}

void SensorsProvider::systemDidWake() {
    // Failure counts restart after wake, so sources that gave up are tried again. The SMC's
    // missing keys, fan count and fan limits are learned again.
    smc_.failures.reset();
    cpu_.failures.reset();
    gpu_.failures.reset();
    hid_.failures.reset();
    smc_.missingKeys.clear();
    smc_.fanCount.reset();
    smc_.fanLimits.reset();
    forgetPowerRail();
    calibration_.window.reset();
    // The last delta instant goes with the reference: no delta is read before a new reference.
    cpu_.dropReference();
    gpu_.dropReference();
}

}  // namespace varnel
