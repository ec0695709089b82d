/*
 * Builds the fixed card id lists of the CPU, memory and battery dropdowns and the CPU history
 * card's series ids. Each call returns a fresh vector.
 */
#include "UI/Dropdown/ModuleCardIDs.h"

#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel::ModuleCardIDs {

std::vector<std::string> cpu(bool hasGPU) {
    std::vector<std::string> ids{"cpu.summary", "cpu.cores"};
    // The GPU card slots in right after the cores card, so the other ids keep the same relative
    // order with or without it.
    if (hasGPU) ids.emplace_back("cpu.gpu");
    ids.insert(ids.end(), {"cpu.history", "cpu.load", "cpu.processes"});
    return ids;
}

std::vector<std::string> memory() {
    return {"memory.summary", "memory.breakdown", "memory.history", "memory.processes"};
}

std::vector<std::string> battery() {
    return {"battery.summary", "battery.power", "battery.health", "battery.history", "battery.processes"};
}

std::vector<std::string> cpuHistorySeries(bool showsGPU) {
    std::vector<std::string> ids{"cpu.user", "cpu.system"};
    // The GPU id comes from the disk model, so it matches the id under which that series is saved.
    if (showsGPU) ids.emplace_back(DiskHistoryViewModel::gpuSeriesID);
    return ids;
}

}  // namespace varnel::ModuleCardIDs
