/*
 * Builds a HardwareDescription from two injected sources: CPU nodes under /cpus give the core
 * count per cluster type, and nodes under /arm-io give the power manager's frequency tables and
 * the GPU state count. Named system values give the chip, the performance levels and the model
 * identifier. Any piece that cannot be read is left empty or nullopt instead of failing the whole
 * description, and counts and text sizes are bounded before use. level() then joins the two views
 * of the CPU by matching a cluster type's core count against the levels' logical CPU counts.
 */
#include "Sensors/Access/HardwareDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Foundation/UTF8.h"

namespace varnel {

namespace {

// Named system texts longer than this are not believed.
constexpr std::size_t largestTextSize = 4095;
// The registry's name buffer holds 128 bytes with the terminating zero.
constexpr std::size_t largestNodeNameLength = 127;
// A count outside 1 to this limit clears gpuStateCount instead of storing it.
constexpr int largestGPUStateCount = 64;
// No machine has more performance levels than this; a larger count is a corrupt value and is not
// walked (it would ask for billions of values).
constexpr long largestLevelCount = 64;

constexpr std::string_view cpusPath = "/cpus";
constexpr std::string_view platformPath = "/arm-io";
constexpr std::string_view clusterTypeProperty = "cluster-type";
constexpr std::string_view powerManagerName = "pmgr";
constexpr std::string_view voltageStatesPrefix = "voltage-states";
constexpr std::string_view gpuName = "sgx";
constexpr std::string_view gpuStateCountProperty = "gpu-num-perf-states";

// Returns the whole span when there is no zero byte, so an unterminated value is still used in
// full.
std::span<const std::uint8_t> beforeFirstZero(std::span<const std::uint8_t> bytes) {
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes.first(static_cast<std::size_t>(zero - bytes.begin()));
}

bool isASCII(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte < 0x80; });
}

// Only a cluster-type value that is exactly one ASCII byte before its first zero is counted. For
// example, bytes 'E',0 add one to "E", while an empty value, "PE" or a byte of 0x80 or above is
// skipped. A missing /cpus node leaves the map untouched.
void countClusterTypes(DeviceTreeSource& deviceTree, std::map<std::string, int>& cores) {
    const std::optional<std::vector<DeviceTreeNode>> cpus = deviceTree.children(cpusPath);
    if (!cpus) return;
    for (const DeviceTreeNode& cpu : *cpus) {
        const std::vector<std::uint8_t>* value = cpu.property(clusterTypeProperty);
        if (!value) continue;
        const std::span<const std::uint8_t> text = beforeFirstZero(*value);
        if (text.size() != 1 || !isASCII(text)) continue;
        ++cores[std::string(1, static_cast<char>(text[0]))];
    }
}

std::vector<FrequencyTable> voltageStateTables(const DeviceTreeNode& powerManager) {
    std::vector<FrequencyTable> tables;
    if (!powerManager.properties) return tables;
    // Plain byte order of the names, so "voltage-states10" comes before "voltage-states5".
    std::vector<const std::pair<std::string, std::vector<std::uint8_t>>*> sorted;
    sorted.reserve(powerManager.properties->size());
    for (const auto& property : *powerManager.properties)
        sorted.push_back(&property);
    // Sorting pointers leaves the node's own properties as they are, and stable_sort keeps
    // properties of equal name in their original order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* property : sorted) {
        if (!property->first.starts_with(voltageStatesPrefix)) continue;
        // Values that FrequencyTable rejects are dropped, so there can be fewer tables than
        // matching property names.
        if (std::optional<FrequencyTable> table = FrequencyTable::fromDeviceTreeData(property->second)) {
            tables.push_back(std::move(*table));
        }
    }
    return tables;
}

void readPlatformNodes(DeviceTreeSource& deviceTree, HardwareDescription& description) {
    const std::optional<std::vector<DeviceTreeNode>> nodes = deviceTree.children(platformPath);
    if (!nodes) return;
    for (const DeviceTreeNode& node : *nodes) {
        if (!node.name) continue;
        std::string_view name = *node.name;
        // Cuts the name at the first zero and at 127 bytes, as the registry buffer would hold it.
        // find gives npos when there is no zero, so min then picks the 127 limit.
        name = name.substr(0, std::min(name.find('\0'), largestNodeNameLength));
        if (name == powerManagerName) {
            // A later power-manager node replaces the tables of an earlier one.
            description.frequencyTables = voltageStateTables(node);
        } else if (name == gpuName) {
            const std::vector<std::uint8_t>* value = node.property(gpuStateCountProperty);
            // A missing or wrongly sized value leaves any earlier count as it was, while a read
            // count outside the range clears it.
            if (!value || value->size() != 4) continue;
            std::int32_t count = 0;
            // memcpy avoids reading the byte buffer as an int through a cast; the count is taken
            // in native byte order.
            std::memcpy(&count, value->data(), sizeof count);
            description.gpuStateCount =
                count >= 1 && count <= largestGPUStateCount ? std::optional<int>(count) : std::nullopt;
        }
    }
}

// For index 1 and field "name" this gives "hw.perflevel1.name".
std::string levelValueName(long index, std::string_view field) {
    return "hw.perflevel" + std::to_string(index) + "." + std::string(field);
}

}  // namespace

std::optional<std::string> readSysctlText(SystemValueSource& source, std::string_view name) {
    const std::optional<std::size_t> size = source.size(name);
    if (!size || *size < 1 || *size > largestTextSize) return std::nullopt;
    // The buffer starts zeroed, so bytes the read does not fill end the text at beforeFirstZero
    // instead of joining it.
    std::vector<std::uint8_t> buffer(*size, 0);
    const std::optional<std::size_t> read = source.read(name, buffer);
    if (!read) return std::nullopt;
    std::string text = textFromUTF8(beforeFirstZero(buffer));
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<long> readSysctlInteger(SystemValueSource& source, std::string_view name) {
    std::array<std::uint8_t, 4> buffer{};
    const std::optional<std::size_t> read = source.read(name, buffer);
    // A value of any other width is refused instead of being truncated or padded.
    if (!read || *read != buffer.size()) return std::nullopt;
    std::int32_t value = 0;
    std::memcpy(&value, buffer.data(), sizeof value);
    return static_cast<long>(value);
}

HardwareDescription HardwareDescription::current(SystemValueSource& systemValues,
                                                 DeviceTreeSource& deviceTree) {
    HardwareDescription description;
    countClusterTypes(deviceTree, description.coresByClusterType);
    readPlatformNodes(deviceTree, description);
    // An unreadable brand string reaches fromName as an empty name.
    description.chip =
        ChipIdentity::fromName(readSysctlText(systemValues, "machdep.cpu.brand_string").value_or(""));
    // A count below 1 gives no levels, and above 64 only the first 64 indexes are read. A level
    // whose logicalcpu value cannot be read gets 0 CPUs, which level() never matches, since every
    // counted cluster type has at least one core.
    if (const std::optional<long> count = readSysctlInteger(systemValues, "hw.nperflevels");
        count && *count >= 1) {
        for (long i = 0; i < std::min(*count, largestLevelCount); ++i) {
            description.levels.push_back(
                {static_cast<int>(i), readSysctlText(systemValues, levelValueName(i, "name")),
                 readSysctlInteger(systemValues, levelValueName(i, "logicalcpu")).value_or(0)});
        }
    }
    description.modelIdentifier = readSysctlText(systemValues, "hw.model");
    return description;
}

std::optional<PerformanceLevelInfo> HardwareDescription::level(std::string_view clusterType) const {
    // Takes a std::string key because the map's comparator is not transparent.
    const auto found = coresByClusterType.find(std::string(clusterType));
    if (found == coresByClusterType.end()) return std::nullopt;
    const int cores = found->second;
    // The count must identify the cluster type: two types of equal size get no level.
    for (const auto& [type, count] : coresByClusterType) {
        // For example, with E:4 and P:8, "P" looks for the level with 8 logical CPUs, while with
        // E:4 and P:4 neither type gets a level.
        if (type != found->first && count == cores) return std::nullopt;
    }
    const PerformanceLevelInfo* match = nullptr;
    for (const PerformanceLevelInfo& candidate : levels) {
        if (candidate.logicalCPUs != cores) continue;
        // Two levels with the same CPU count are just as ambiguous, so a second match returns
        // nullopt at once.
        if (match) return std::nullopt;
        match = &candidate;
    }
    if (!match) return std::nullopt;
    return *match;
}

}  // namespace varnel
