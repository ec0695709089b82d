#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Readers/GPUSource.h"

namespace varnel {

/// Graphics devices of a Linux system under a root folder ("/" for the real system), through the
/// DRM class in sysfs. A device counts when its driver gives a utilisation
/// (<root>/sys/class/drm/cardN/device/gpu_busy_percent, as amdgpu does); the cards are tried in
/// number order. Without one, the card whose driver gives its performance states
/// (readLinuxGPUStates, as i915 does) counts, with no statistics, while its current state can be
/// read: the machine has a graphics processor whose frequency and power the sensors read. Its
/// statistics:
/// - the device utilisation: gpu_busy_percent, a whole number of percent;
/// - the system memory in use: mem_info_gtt_used, bytes of system memory mapped for the device,
///   when the driver gives it.
/// Renderer and tiler utilisations and the allocated system memory have no source on Linux.
/// Its model is the PCI device name from the pci.ids database (<root>/usr/share/misc/pci.ids or
/// <root>/usr/share/hwdata/pci.ids), when installed; there is no core count.
class LinuxGPUSource final : public GPUSource {
public:
    explicit LinuxGPUSource(std::string root = "/");

    std::unique_ptr<GPUDevice> findAccelerator() override;

private:
    std::string root_;
};

/// The name of PCI device `device` of vendor `vendor` in the text of a pci.ids database; nullopt
/// when it is not listed.
std::optional<std::string> pciDeviceName(std::string_view database, std::uint16_t vendor,
                                         std::uint16_t device);

}  // namespace varnel
