#pragma once

#include <optional>

#include "Core/Sampling/MetricProvider.h"
#include "Foundation/Clock.h"
#include "Sensors/Access/CalibrationState.h"
#include "Sensors/Access/HIDState.h"
#include "Sensors/Access/HardwareDescription.h"
#include "Sensors/Access/IOReportState.h"
#include "Sensors/Access/SMCState.h"
#include "Sensors/Access/SensorCatalog.h"
#include "Sensors/Access/SensorsBackends.h"
#include "Sensors/Access/SensorsDemand.h"
#include "Sensors/Access/SensorsSample.h"

namespace varnel {

/// The reader of the sensors module: owns the SMC, the CPU and GPU IOReport sources and the HID
/// fallback, and turns the current demand into one sample per pass. Every instant comes from the
/// pass context or the caller; it reads no clock. Sampling thread only; no locks.
class SensorsProvider final : public MetricProvider<SensorsSample> {
public:
    explicit SensorsProvider(SensorsBackends backends) : backends_(std::move(backends)) {}

    const SensorsDemand& demand() const noexcept { return demand_; }
    /// Replaces the demand; touches nothing else.
    void update(SensorsDemand demand) { demand_ = std::move(demand); }

    /// Whether a wanted IOReport source lacks a reference, or its last delta (or reference) is
    /// older than the baseline age (for the CPU at least twice its cadence).
    bool needsBaseline(const SampleContext& context) override;
    /// Takes the references of the wanted IOReport sources.
    void takeBaseline(const SampleContext& context) override;
    /// One pass: the live pass (CPU and GPU temperatures and fan speeds only) or the full pass.
    /// Always a sample once the hardware description is known.
    std::optional<SensorsSample> sample(const SampleContext& context) override;

    /// Drops the SMC and HID connections; the IOReport readers stay until their idle release.
    void pause(ContinuousInstant now);
    /// When `releaseIdle` should next run: 300 s after the earliest unwanted open reader was last
    /// wanted; none when no reader waits for release.
    std::optional<ContinuousInstant> idleReleaseDeadline() const;
    /// Closes the IOReport readers unwanted for 300 s or more.
    void releaseIdle(ContinuousInstant now);
    /// Drops every connection; failures, demand, hardware, catalogue and caches stay.
    void suspend();
    /// Forgets failures and what a sleep makes stale; the next pass takes new references.
    void systemDidWake();

    /// The CPU and GPU reads of a full pass: the source's status, with its figures put into
    /// `sample`.
    SourceStatus readGPU(SensorsSample& sample, const HardwareDescription& hardware, ContinuousInstant now);
    SourceStatus readCPU(SensorsSample& sample, const HardwareDescription& hardware, ContinuousInstant now);

    /// Oldest meter figures shown.
    static constexpr Duration gpuPowerMaximumAge = std::chrono::seconds(6);
    static constexpr Duration cpuPowerMaximumAge = std::chrono::seconds(15);

    /// The provider's source states, for inspection.
    const SMCState& smc() const noexcept { return smc_; }
    const IOReportState& cpu() const noexcept { return cpu_; }
    const IOReportState& gpu() const noexcept { return gpu_; }
    const HIDState& hid() const noexcept { return hid_; }
    const CalibrationState& calibration() const noexcept { return calibration_; }
    bool isPaused() const noexcept { return isPaused_; }

private:
    bool isCPUWanted() const noexcept;
    bool isGPUWanted() const noexcept;
    bool isDisabled(SensorSource source) const { return demand_.disabledSources.contains(source); }
    SensorsSample fullPass(const SampleContext& context);
    SensorsSample livePass(const SampleContext& context);
    void forgetPowerRail() noexcept;

    SensorsDemand demand_;
    SensorsBackends backends_;
    std::optional<HardwareDescription> hardware_;
    std::optional<SensorCatalog> catalog_;
    SMCState smc_;
    IOReportState cpu_{IOReportKind::cpu};
    IOReportState gpu_{IOReportKind::gpu};
    HIDState hid_;
    CalibrationState calibration_;
    bool isPaused_ = false;
};

}  // namespace varnel
