#pragma once

#include <string>
#include <vector>

namespace varnel {

/// The card ids of the CPU, memory and battery dropdowns in their default order, and the series
/// the CPU history card keeps on disk. Saved card orders refer to these ids, so they never change.
namespace ModuleCardIDs {

/// "cpu.summary", "cpu.cores", "cpu.gpu" (only with a GPU view model), "cpu.history", "cpu.load",
/// "cpu.processes".
std::vector<std::string> cpu(bool hasGPU);
/// "memory.summary", "memory.breakdown", "memory.history", "memory.processes".
std::vector<std::string> memory();
/// "battery.summary", "battery.power", "battery.health", "battery.history", "battery.processes".
std::vector<std::string> battery();

/// The CPU history card's saved series for its long chart and long-range request: "cpu.user",
/// "cpu.system", and "gpu.device" when the GPU card is shown (so that a seven- or thirty-day range
/// also reads the series the GPU card draws).
std::vector<std::string> cpuHistorySeries(bool showsGPU);

}  // namespace ModuleCardIDs

}  // namespace varnel
