// libFuzzer entry for the sensors' reading of the energy helper's snapshot. The input is the
// file's text; what parses must write back to the same text and stay within its bounds.
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/Linux/EnergyCountersSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto snapshot = varnel::parseEnergyCountersSnapshot(text);
    if (!snapshot) return 0;
    if (snapshot->zones.size() > varnel::energySnapshotMaximumZones ||
        size > varnel::energySnapshotMaximumBytes)
        std::abort();
    std::string written = "varnel-energy 1 " + std::to_string(snapshot->instant.time_since_epoch().count()) +
                          " " + std::to_string(snapshot->sample) + "\n";
    for (const auto& zone : snapshot->zones)
        written += zone.folder + " " + zone.name + " " + std::to_string(zone.energy) + " " +
                   std::to_string(zone.maxRange) + "\n";
    // Numbers may carry leading zeros in the input; parsing the written form must agree.
    const auto again = varnel::parseEnergyCountersSnapshot(written);
    if (!again || !(*again == *snapshot)) std::abort();
    return 0;
}
