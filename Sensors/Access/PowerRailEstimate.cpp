/*
 * Estimates CPU power from the SMC power-rail reading and learns, per model, the factor that turns
 * rail watts into CPU watts. readPowerRail reads the rail key through one SMC pass over an already
 * open backend, then hands the pass's key-info cache and missing-key list back to the shared SMC
 * state. estimateCPUPower scales a rail reading, refreshed at most once per CPU cadence, by the
 * model's factor. learnPowerRailRatio uses a CPU counter sample only when the counter was read at
 * the same `now`, and gathers counter energy and rail readings into a window.
 * finishCalibrationWindow or giveUpWindow closes that window and schedules the next one.
 */
#include "Sensors/Access/PowerRailEstimate.h"

#include <cmath>

#include "Sensors/Access/PhysicalRange.h"
#include "Sensors/Access/SensorCatalog.h"

namespace varnel {

// Looks up all three maps under the one name, so a missing energy, interval or age gives no sample
// at all.
std::optional<CPUEnergySample> cpuEnergySample(const IOReportDelta& delta) {
    constexpr std::string_view name = "CPU Energy";
    const auto joules = delta.energy.find(name);
    const auto seconds = delta.intervals.find(name);
    const auto age = delta.ages.find(name);
    if (joules == delta.energy.end() || seconds == delta.intervals.end() || age == delta.ages.end())
        return std::nullopt;
    // Only non-finite values and a negative age are rejected here; a zero or negative energy or
    // interval passes through and is judged by the learning step.
    if (!std::isfinite(joules->second) || !std::isfinite(seconds->second) || !std::isfinite(age->second) ||
        age->second < 0)
        return std::nullopt;
    return CPUEnergySample{joules->second, seconds->second, age->second};
}

std::optional<double> PowerRailState::readPowerRail() {
    if (demand.disabledSources.contains(SensorSource::smc)) return std::nullopt;
    // Only a connection that is already open: opening here would count a failed open against the
    // SMC in a pass whose SMC step did not run.
    if (!smc.backend || smc.failures.isGivenUp()) return std::nullopt;
    // Lookups go through the pass context, and its key-info cache and missing-key list are moved
    // back into `smc` at the end so that later passes reuse them.
    SMCPassContext context = smc.beginPass();
    std::optional<double> watts;
    const std::optional<SMCKeyInfo> info = context.keyInfo(SensorCatalog::powerRailKey);
    // A missing key, or one not accepted as a float, leaves `watts` empty without any read;
    // PhysicalRange::checked drops a value outside PhysicalRange::power.
    if (info && accepts(SMCValueKind::float_, *info))
        watts = PhysicalRange::checked(context.read(SensorCatalog::powerRailKey, SMCValueKind::float_),
                                       PhysicalRange::power);
    smc.keyInfo = std::move(context.keyInfoCache);
    smc.missingKeys = std::move(context.missingKeys);
    return watts;
}

void PowerRailState::estimateCPUPower(SensorsSample& sample, const HardwareDescription& hardware,
                                      ContinuousInstant now) {
    const Duration cadence = IOReportState::cpuCadence(demand);
    // The rail is read at most once per cadence: with a 1 s cadence and a last read at 10.2 s, a
    // call at 10.9 s reuses the cached value and a call at 11.2 s reads again. A failed read is
    // cached too, so no estimate is made until the next read.
    if (!smc.cpuFallbackRead || now - *smc.cpuFallbackRead >= cadence) {
        smc.cpuFallback = readPowerRail();
        smc.cpuFallbackRead = now;
    }
    if (!smc.cpuFallback) return;
    // With no model identifier the default factor applies; a 20 W rail with a factor of 0.75 gives
    // 15 W.
    double factor = PSVRCalibration::defaultFactor;
    if (hardware.modelIdentifier)
        factor = calibration.calibration(*hardware.modelIdentifier, backends.calibration.load).factor();
    sample.power.cpu = *smc.cpuFallback * factor;
    sample.power.notUpdating.remove(EnergyReading::cpu);
    sample.power.estimated.insert(EnergyReading::cpu);
}

void PowerRailState::learnPowerRailRatio(const HardwareDescription& hardware, ContinuousInstant now) {
    // A ratio needs a model to be filed under and an SMC that is enabled and not given up.
    if (!hardware.modelIdentifier || demand.disabledSources.contains(SensorSource::smc) ||
        smc.failures.isGivenUp())
        return;
    const std::string& model = *hardware.modelIdentifier;
    std::optional<CPUEnergySample> sample;
    if (cpu.lastRead == now && cpu.lastDelta) sample = cpuEnergySample(*cpu.lastDelta);
    // Places the sample at the counter's own time: with `now` at 100 s and an age of 0.25 s it
    // gives 99.75 s.
    const auto counterTime = [&](const CPUEnergySample& s) {
        return now - std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s.age));
    };

    // A window opens only with a sample, once `nextWindow` has passed, and with an interval in
    // (0.001, 20] s and non-negative energy. The opening sample's energy is not added; it only
    // fixes the window's start.
    if (!calibration.window) {
        if (!sample) return;
        if (calibration.nextWindow && now < *calibration.nextWindow) return;
        if (!(sample->seconds > 0.001 && sample->seconds <= 20 && sample->joules >= 0)) return;
        const std::optional<double> rail = readPowerRail();
        if (!rail) {
            // A failed rail read retries after the short spacing.
            calibration.nextWindow = now + shortSpacing;
            return;
        }
        CalibrationWindow window;
        window.start = window.end = counterTime(*sample);
        window.samples.emplace_back(now, *rail);
        calibration.window = std::move(window);
        return;
    }

    CalibrationWindow& window = *calibration.window;
    if (sample) {
        // A near-zero interval with zero energy means the counter has not moved and is skipped;
        // with any energy it is inconsistent and ends the window.
        if (sample->seconds <= 0.001) {
            if (sample->joules != 0) return giveUpWindow(model, now);
        } else if (sample->seconds > 20 || sample->joules < 0) {
            // The window is gone: nothing more is read or evaluated in this step.
            return giveUpWindow(model, now);
        } else {
            window.joules += sample->joules;
            window.seconds += sample->seconds;
            window.end = counterTime(*sample);
        }
    }
    const std::optional<double> rail = readPowerRail();
    // A failed rail read finishes the window without a ratio, so nothing is learned and only the
    // next window is scheduled.
    if (!rail) return finishCalibrationWindow(model, std::nullopt, now);
    window.samples.emplace_back(now, *rail);
    const CalibrationRatio ratio = window.ratio(minimumCounterWatts);
    switch (ratio.kind) {
        case CalibrationRatio::Kind::ratio:
            return finishCalibrationWindow(model, ratio.value, now);
        case CalibrationRatio::Kind::invalid:
            return giveUpWindow(model, now);
        case CalibrationRatio::Kind::pending:
            // A window still pending more than windowGiveUp after its start is abandoned;
            // otherwise it waits for more readings.
            if (now - window.start > windowGiveUp) giveUpWindow(model, now);
            return;
    }
}

void PowerRailState::giveUpWindow(std::string_view model, ContinuousInstant now) {
    calibration.window.reset();
    const PSVRCalibration& learned = calibration.calibration(model, backends.calibration.load);
    // Nothing is added to the calibration; the next window waits longSpacing once the model is
    // learned, otherwise shortSpacing.
    calibration.nextWindow = now + (learned.isLearned() ? longSpacing : shortSpacing);
}

void PowerRailState::finishCalibrationWindow(std::string_view model, std::optional<double> ratio,
                                             ContinuousInstant now) {
    calibration.window.reset();
    // The following line dereferences `calibration.learned` and relies on this call having filled
    // it for `model`.
    calibration.calibration(model, backends.calibration.load);
    PSVRCalibration& learned = *calibration.learned;
    // The calibration is saved only when `add` accepts the ratio and a save backend is set.
    if (ratio && learned.add(*ratio) && backends.calibration.save) backends.calibration.save(learned);
    calibration.nextWindow = now + (learned.isLearned() ? longSpacing : shortSpacing);
}

}  // namespace varnel
