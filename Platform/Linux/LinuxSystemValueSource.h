#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sensors/Access/SystemValueSource.h"

namespace varnel {

/// The named system values the hardware description reads, from a Linux system under a root
/// folder ("/" for the real system). Texts carry a terminating zero, integers are 4 bytes in
/// native order, as the named-value call gives them:
/// - "machdep.cpu.brand_string": the first "model name" of <root>/proc/cpuinfo;
/// - "hw.model": <root>/sys/class/dmi/id/product_name, else <root>/sys/firmware/devicetree/base/model;
/// - "hw.nperflevels", "hw.perflevel<i>.logicalcpu": the CPU clusters (LinuxCPUClusters), fastest
///   first;
/// - "hw.perflevel<i>.name": "Performance" and "Efficiency" for the two levels of a hybrid
///   processor (<root>/sys/devices/cpu_core/cpus and cpu_atom/cpus both list CPUs); other
///   systems name no level, and the name does not exist.
/// Every other name does not exist. Reads the files at every call; one thread at a time.
class LinuxSystemValueSource final : public SystemValueSource {
public:
    explicit LinuxSystemValueSource(std::string root = "/") : root_(std::move(root)) {}

    std::optional<std::size_t> size(std::string_view name) override;
    std::optional<std::size_t> read(std::string_view name, std::span<std::uint8_t> buffer) override;

private:
    std::optional<std::vector<std::uint8_t>> value(std::string_view name) const;

    std::string root_;
};

}  // namespace varnel
