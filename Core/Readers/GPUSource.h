#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varnel {

/// The performance statistics of a graphics device as its driver gives them, before the GPU reader
/// checks them. A figure is absent when the device has no source for it or it could not be read.
struct GPUStatistics {
    std::optional<double> deviceUtilization{};       ///< percent of the time the device was busy
    std::optional<double> rendererUtilization{};     ///< percent
    std::optional<double> tilerUtilization{};        ///< percent
    std::optional<std::uint64_t> memoryInUse{};      ///< bytes of system memory the device has in use
    std::optional<std::uint64_t> memoryAllocated{};  ///< bytes of system memory allocated to it

    friend bool operator==(const GPUStatistics&, const GPUStatistics&) = default;
};

/// What a graphics device tells about itself, each from the device or from the nearest parent
/// that has it; absent when none has.
struct GPUDescription {
    /// The model name as the device stores it: bytes that the reader decodes as a C character
    /// buffer (up to the first zero byte, as UTF-8).
    std::optional<std::string> model;
    std::optional<std::int64_t> coreCount;

    friend bool operator==(const GPUDescription&, const GPUDescription&) = default;
};

/// A graphics device the GPU reader holds between reads. Whatever it keeps open is released when
/// the object goes away.
class GPUDevice {
public:
    virtual ~GPUDevice() = default;

    /// Reads the device's performance statistics now into `statistics`, which arrives with every
    /// figure absent. False when the device gives no statistics any more (the reader then lets it
    /// go). Never allocates once the device is warm.
    virtual bool readStatistics(GPUStatistics& statistics) = 0;

    /// The device's model and core count. Asked once, when the reader takes the device.
    virtual GPUDescription describe() = 0;
};

/// Finds the graphics device to read. Used on the sampling thread only.
class GPUSource {
public:
    virtual ~GPUSource() = default;

    /// The first graphics device that gives performance statistics, or nullptr when there is none.
    virtual std::unique_ptr<GPUDevice> findAccelerator() = 0;
};

}  // namespace varnel
