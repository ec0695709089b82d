#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel {

/// One child node of a device-tree node: its name and its properties as bytes.
struct DeviceTreeNode {
    /// Nullopt when the name cannot be read.
    std::optional<std::string> name;
    /// The properties in the source's order (not sorted); nullopt when they cannot be read.
    std::optional<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> properties;

    /// The bytes of the property `key`, or nullptr when the node has none (or its properties
    /// cannot be read).
    const std::vector<std::uint8_t>* property(std::string_view key) const noexcept {
        if (!properties) return nullptr;
        for (const auto& [propertyName, bytes] : *properties) {
            if (propertyName == key) return &bytes;
        }
        return nullptr;
    }

    friend bool operator==(const DeviceTreeNode&, const DeviceTreeNode&) = default;
};

/// The platform's device tree, read only: node path ("/cpus", "/arm-io") → its children in the
/// tree's order. Implementations: the Linux source (from /sys) and a simulated one from fixtures.
/// One thread at a time.
class DeviceTreeSource {
public:
    virtual ~DeviceTreeSource() = default;

    /// The children of the node at `path`; nullopt when the node does not exist.
    virtual std::optional<std::vector<DeviceTreeNode>> children(std::string_view path) = 0;
};

}  // namespace varnel
