#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/DeviceTreeSource.h"

namespace varnel {

/// A device tree in memory: node path → children. Paths not set do not exist. Counts every call.
/// One thread at a time.
class SimulatedDeviceTreeSource final : public DeviceTreeSource {
public:
    void setChildren(std::string path, std::vector<DeviceTreeNode> children) {
        nodes_[std::move(path)] = std::move(children);
    }

    std::optional<std::vector<DeviceTreeNode>> children(std::string_view path) override;

    int calls() const noexcept { return calls_; }

private:
    std::map<std::string, std::vector<DeviceTreeNode>, std::less<>> nodes_;
    int calls_ = 0;
};

}  // namespace varnel
