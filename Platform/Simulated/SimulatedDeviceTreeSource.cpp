#include "Platform/Simulated/SimulatedDeviceTreeSource.h"

namespace varnel {

std::optional<std::vector<DeviceTreeNode>> SimulatedDeviceTreeSource::children(std::string_view path) {
    ++calls_;
    const auto found = nodes_.find(path);
    if (found == nodes_.end()) return std::nullopt;
    return found->second;
}

}  // namespace varnel
