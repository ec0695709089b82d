/*
 * Keeps the per-pass bookkeeping of one IOReport source: the meter names of each kind, the delta
 * cadence the CPU demand asks for, and the baseline step that opens a reader through the factory
 * and restarts every meter from a new reference.
 */
#include "Sensors/IOReportState.h"

namespace varnel {

using namespace std::chrono_literals;

const std::vector<std::string>& IOReportState::meterNames(IOReportKind kind) {
    static const std::vector<std::string> cpu{"CPU Energy", "ANE", "DRAM"};
    static const std::vector<std::string> gpu{"GPU Energy"};
    // Both lists are function statics, so the returned reference stays valid for the whole
    // program.
    return kind == IOReportKind::cpu ? cpu : gpu;
}

Duration IOReportState::cpuCadence(const SensorsDemand& demand) noexcept {
    const bool detail = demand.cpuPerformance == SensorsDemand::CPUPerformance::detail;
    return detail && !demand.isPowerConstrained ? Duration(1900ms) : Duration(4900ms);
}

void IOReportState::takeBaseline(const SensorsBackends::IOReportFactory& factory, ContinuousInstant now) {
    if (failures.isGivenUp()) return;
    // Only one attempt is made per pass instant: a failure stamped at `now` is not retried until a
    // later pass.
    if (failedAt == now) return;
    if (!reader) {
        auto made = factory ? factory(kind) : std::unexpected(UnavailableReason::missing);
        if (!made) {
            failedAt = now;
            failures.fail(made.error());
            return;
        }
        reader = std::move(*made);
    }
    if (!reader->takeReference()) {
        failedAt = now;
        failures.fail();
        // No delta can be read without a reference, so the old one is dropped.
        reference.reset();
        return;
    }
    reference = now;
    lastRead.reset();
    const EnergyMeter::Cadence cadence =
        kind == IOReportKind::cpu ? EnergyMeter::Cadence::batched : EnergyMeter::Cadence::continuous;
    for (const std::string& name : meterNames(kind)) {
        EnergyMeter meter(cadence);
        meter.reset(now);
        meters.insert_or_assign(name, meter);
    }
}

}  // namespace varnel
