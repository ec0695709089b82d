#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Core/Readers/GPUSource.h"
#include "Core/Samples/GPUSample.h"
#include "Core/Sampling/MetricProvider.h"
#include "Core/Sampling/SampleContext.h"

namespace varnel {

/// The graphics-processor reader. Holds the device it found between reads; while it holds none it
/// searches on the first read and then at most once every 60 s. Needs no baseline and ignores the
/// context's demand.
class GPUProvider final : public MetricProvider<sampling::GPUSample> {
public:
    /// The shortest time between two searches that find nothing.
    static constexpr Duration searchInterval = std::chrono::seconds(60);

    explicit GPUProvider(std::unique_ptr<GPUSource> source);

    /// Always a sample: without a device, or when its statistics cannot be read (the device is
    /// then let go), only the model and core count of the last device found are filled. A
    /// statistic out of range is absent on its own: utilisations must be finite and within
    /// 0…100 (percent), and become fractions. The model is the device's text up to its first zero
    /// byte, decoded as UTF-8, absent when empty; a core count must be positive.
    std::optional<sampling::GPUSample> sample(const SampleContext& context) override;

    bool holdsDevice() const noexcept { return device_ != nullptr; }

private:
    void search(const SampleContext& context);

    std::unique_ptr<GPUSource> source_;
    std::unique_ptr<GPUDevice> device_;
    GPUStatistics statistics_;
    std::optional<ContinuousInstant> lastSearch_;
    std::optional<std::string> model_;
    std::optional<std::int64_t> coreCount_;
};

}  // namespace varnel
