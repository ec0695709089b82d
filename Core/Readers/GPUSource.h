#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "Core/Readers/PropertyDictionary.h"

namespace varnel {

/// Keys of the statistics dictionary a graphics device gives.
namespace GPUStatisticsKey {
inline constexpr std::string_view deviceUtilization = "Device Utilization %";
inline constexpr std::string_view rendererUtilization = "Renderer Utilization %";
inline constexpr std::string_view tilerUtilization = "Tiler Utilization %";
inline constexpr std::string_view memoryInUse = "In use system memory";
inline constexpr std::string_view memoryAllocated = "Alloc system memory";
}  // namespace GPUStatisticsKey

/// Keys of the descriptive properties searched on a graphics device and its parents.
namespace GPUPropertyKey {
inline constexpr std::string_view model = "model";
inline constexpr std::string_view coreCount = "gpu-core-count";
}  // namespace GPUPropertyKey

/// A graphics device the GPU reader holds between reads. Whatever it keeps open is released when
/// the object goes away.
class GPUDevice {
public:
    virtual ~GPUDevice() = default;

    /// Reads the device's performance statistics now. nullptr when they are missing or are not a
    /// dictionary. The dictionary stays valid until the next call.
    virtual const PropertyDictionary* readStatistics() = 0;

    /// The property `key` of the device, or of the nearest parent that has it; nullopt when none has.
    virtual std::optional<PropertyValue> searchProperty(std::string_view key) = 0;
};

/// Finds the graphics device to read. Used on the sampling thread only.
class GPUSource {
public:
    virtual ~GPUSource() = default;

    /// The first graphics device that gives performance statistics, or nullptr when there is none.
    virtual std::unique_ptr<GPUDevice> findAccelerator() = 0;
};

}  // namespace varnel
