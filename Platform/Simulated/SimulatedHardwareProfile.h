#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Simulated/SimulatedDeviceTreeSource.h"
#include "Platform/Simulated/SimulatedSystemValueSource.h"

namespace varnel {

/// The named system values and the device tree of a simulated machine, loaded from JSON:
///
///     {"systemValues": {"machdep.cpu.brand_string": {"string": "Apple M5 Max"},
///                       "hw.nperflevels": {"int32": 2},
///                       "hw.model": {"fill": 4096},
///                       "hw.perflevel1.name": {"string": "Efficiency", "readFails": true}},
///      "deviceTree": {"/cpus": [{"name": "cpu0", "properties": {"cluster-type": {"string": "P"}}}],
///                     "/arm-io": [{"name": "pmgr", "properties": {"voltage-states1": {"u32": [600000, 0]}}},
///                                 {"name": null, "properties": null}]}}
///
/// A value is one of: "string" (its UTF-8 bytes and a terminating zero, as the system stores
/// texts; "\u0000" inside is kept), "bytes" (hex), "int32" (4 bytes little-endian), "u32" (a list of
/// 32-bit little-endian words), "fill" (that many bytes of "x"). Properties keep the file's order;
/// a null name or null properties cannot be read.
struct SimulatedHardwareProfile {
    SimulatedSystemValueSource systemValues;
    SimulatedDeviceTreeSource deviceTree;

    /// The profile of a JSON text; the error names the entry that is wrong.
    static std::expected<SimulatedHardwareProfile, std::string> fromJSON(std::string_view text);
    static std::expected<SimulatedHardwareProfile, std::string> fromFile(const std::filesystem::path& path);
    /// The profile `name` of the project's fixtures (Platform/Simulated/Fixtures/<name>.json).
    static std::expected<SimulatedHardwareProfile, std::string> profile(std::string_view name);
};

}  // namespace varnel
