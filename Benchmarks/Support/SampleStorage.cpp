/*
 * Counts the heap blocks a sample batch owns, so a benchmark can match them against its allocation
 * count. Each list with capacity counts one block. Each string longer than the inline buffer of a
 * default-made string counts one more. It walks only the cpu, network, disks, battery and gpu
 * samples that are present; memory and process samples add nothing.
 */
#include "Support/SampleStorage.h"

#include <string>

namespace varnel::bench {

namespace {

/// Heap blocks of a text: none while it fits the string's own buffer.
std::uint64_t heapText(const std::string& text) { return text.capacity() > std::string().capacity(); }
// An absent optional text owns nothing.
std::uint64_t heapText(const std::optional<std::string>& text) { return text ? heapText(*text) : 0; }

template <typename T>
std::uint64_t heapList(const std::vector<T>& list) {
    // Capacity, not size, decides: a cleared list that kept its buffer still counts one block.
    return list.capacity() > 0;
}

}  // namespace

std::uint64_t ownStorage(const sampling::CPUSample& s) {
    // Each list is one block whatever its length; only the level names add more.
    std::uint64_t count = heapList(s.cores) + heapList(s.levelUsage) + heapList(s.performanceLevels);
    for (const sampling::PerformanceLevel& level : s.performanceLevels)
        count += heapText(level.name);
    return count;
}

std::uint64_t ownStorage(const sampling::SampleBatch& batch) {
    std::uint64_t count = 0;
    if (batch.cpu) count += ownStorage(*batch.cpu);
    if (batch.network) {
        count += heapList(batch.network->interfaces);
        for (const sampling::NetworkInterfaceSample& i : batch.network->interfaces) {
            // Each address list is one block, plus one for each address too long for the inline
            // buffer.
            count += heapText(i.id) + heapText(i.displayName) + heapList(i.ipv4Addresses) +
                     heapList(i.ipv6Addresses);
            for (const std::string& address : i.ipv4Addresses)
                count += heapText(address);
            for (const std::string& address : i.ipv6Addresses)
                count += heapText(address);
        }
    }
    if (batch.disks) {
        count += heapList(batch.disks->volumes) + heapList(batch.disks->devices);
        for (const sampling::VolumeSample& v : batch.disks->volumes)
            count += heapText(v.id) + heapText(v.name) + heapText(v.bsdName) + heapText(v.fileSystem);
        for (const sampling::DiskDeviceSample& d : batch.disks->devices)
            count += heapText(d.id) + heapText(d.name) + heapText(d.interconnect);
    }
    // Absent samples add nothing.
    if (batch.battery) {
        count += heapText(batch.battery->condition);
        if (batch.battery->adapter) count += heapText(batch.battery->adapter->name);
    }
    if (batch.gpu) count += heapText(batch.gpu->model);
    return count;
}

}  // namespace varnel::bench
