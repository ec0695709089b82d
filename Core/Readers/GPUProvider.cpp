/*
 * Reads a graphics processor through a GPUSource: search asks the source for a device and caches
 * its model and core count, and sample reads that device's statistics on each call. While no
 * device is held, sample searches on the first call and then only after searchInterval since the
 * last search. A failed statistics read drops the device, so a later sample searches again.
 * Statistics outside their valid range are returned as absent.
 */
#include "Core/Readers/GPUProvider.h"

#include <cmath>
#include <span>
#include <utility>

#include "Core/Readers/TextFromCString.h"

namespace varnel {

namespace {

/// A utilisation in percent as a fraction; absent unless finite and within 0…100.
std::optional<double> usageFraction(std::optional<double> percent) noexcept {
    // Example: 42.5 becomes 0.425; NaN, −1 or 120 become absent.
    if (!percent || !std::isfinite(*percent) || *percent < 0 || *percent > 100) return std::nullopt;
    return *percent / 100;
}

std::optional<std::string> modelText(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    std::string text = textFromCString(std::span<const char>(stored->data(), stored->size()));
    // An empty decoded text is treated as no model.
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::int64_t> coreCountValue(std::optional<std::int64_t> count) noexcept {
    if (!count || *count < 1) return std::nullopt;
    return count;
}

}  // namespace

GPUProvider::GPUProvider(std::unique_ptr<GPUSource> source) : source_(std::move(source)) {}

void GPUProvider::search(const SampleContext& context) {
    // The search time is recorded before the source is asked, so a search that finds nothing still
    // waits searchInterval before the next one.
    lastSearch_ = context.instant;
    std::unique_ptr<GPUDevice> found = source_->findAccelerator();
    // When nothing is found, the model and core count of an earlier device are kept.
    if (!found) return;
    device_ = std::move(found);
    const GPUDescription description = device_->describe();
    model_ = modelText(description.model);
    coreCount_ = coreCountValue(description.coreCount);
}

std::optional<sampling::GPUSample> GPUProvider::sample(const SampleContext& context) {
    if (!device_ && (!lastSearch_ || context.instant - *lastSearch_ >= searchInterval)) search(context);

    sampling::GPUSample sample;
    sample.timestamp = context.date;
    sample.model = model_;
    sample.coreCount = coreCount_;
    if (!device_) return sample;

    // Statistics are reset first, so a field the device does not fill is not carried over from the
    // previous read.
    statistics_ = GPUStatistics{};
    if (!device_->readStatistics(statistics_)) {
        // lastSearch_ still holds the time of the search that found this device, so if that was
        // searchInterval or more ago, the next sample searches at once.
        device_.reset();
        return sample;
    }
    sample.deviceUtilization = usageFraction(statistics_.deviceUtilization);
    sample.rendererUtilization = usageFraction(statistics_.rendererUtilization);
    sample.tilerUtilization = usageFraction(statistics_.tilerUtilization);
    sample.memoryInUse = statistics_.memoryInUse;
    sample.memoryAllocated = statistics_.memoryAllocated;
    return sample;
}

}  // namespace varnel
