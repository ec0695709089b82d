#include "Core/Readers/GPUProvider.h"

#include <cmath>
#include <utility>

#include "Core/Readers/TextFromCString.h"

namespace varnel {

namespace {

std::optional<double> utilization(std::string_view key, const PropertyDictionary& statistics) {
    const PropertyValue* value = findProperty(key, statistics);
    if (value == nullptr) return std::nullopt;
    double v = 0;
    if (const auto* i = std::get_if<std::int64_t>(value)) {
        v = static_cast<double>(*i);
    } else if (const auto* d = std::get_if<double>(value)) {
        v = *d;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(v) || v < 0 || v > 100) return std::nullopt;
    return v / 100;
}

std::optional<std::uint64_t> byteCount(std::string_view key, const PropertyDictionary& statistics) {
    const PropertyValue* value = findProperty(key, statistics);
    if (value == nullptr) return std::nullopt;
    const auto* i = std::get_if<std::int64_t>(value);
    if (i == nullptr || *i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*i);
}

std::optional<std::string> modelText(const std::optional<PropertyValue>& value) {
    if (!value) return std::nullopt;
    std::string text;
    if (const auto* s = std::get_if<std::string>(&*value)) {
        text = *s;
    } else if (const auto* data = std::get_if<PropertyData>(&*value)) {
        text = textFromCString(std::span<const std::uint8_t>(data->bytes));
    } else {
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::int64_t> coreCountValue(const std::optional<PropertyValue>& value) {
    if (!value || std::holds_alternative<bool>(*value)) return std::nullopt;
    return integerValue(*value);
}

}  // namespace

GPUProvider::GPUProvider(std::unique_ptr<GPUSource> source) : source_(std::move(source)) {}

void GPUProvider::search(const SampleContext& context) {
    lastSearch_ = context.instant;
    std::unique_ptr<GPUDevice> found = source_->findAccelerator();
    if (!found) return;
    device_ = std::move(found);
    model_ = modelText(device_->searchProperty(GPUPropertyKey::model));
    coreCount_ = coreCountValue(device_->searchProperty(GPUPropertyKey::coreCount));
}

std::optional<GPUSample> GPUProvider::sample(const SampleContext& context) {
    if (!device_ && (!lastSearch_ || context.instant - *lastSearch_ >= searchInterval)) search(context);

    GPUSample sample;
    sample.timestamp = context.date;
    sample.model = model_;
    sample.coreCount = coreCount_;
    if (!device_) return sample;

    const PropertyDictionary* statistics = device_->readStatistics();
    if (statistics == nullptr) {
        device_.reset();
        return sample;
    }
    sample.deviceUtilization = utilization(GPUStatisticsKey::deviceUtilization, *statistics);
    sample.rendererUtilization = utilization(GPUStatisticsKey::rendererUtilization, *statistics);
    sample.tilerUtilization = utilization(GPUStatisticsKey::tilerUtilization, *statistics);
    sample.memoryInUse = byteCount(GPUStatisticsKey::memoryInUse, *statistics);
    sample.memoryAllocated = byteCount(GPUStatisticsKey::memoryAllocated, *statistics);
    return sample;
}

}  // namespace varnel
