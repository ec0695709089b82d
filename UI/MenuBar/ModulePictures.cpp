#include "UI/MenuBar/BarPartBuilder.h"

// The pictures of the five sampled modules. Until their drawings exist, each appends nothing, so
// the module's snapshot has no parts and speaks the module's title alone.

namespace varnel {

void BarPartBuilder::addCPU(const CPUViewModel& /*cpu*/, const GPUViewModel& /*gpu*/,
                            const MenuBarConfiguration& /*config*/) {}

void BarPartBuilder::addMemory(const MemoryViewModel& /*memory*/, const MenuBarConfiguration& /*config*/) {}

void BarPartBuilder::addBattery(const BatteryViewModel& /*battery*/, const MenuBarConfiguration& /*config*/) {
}

void BarPartBuilder::addNetwork(const NetworkViewModel& /*network*/, const MenuBarConfiguration& /*config*/,
                                NetworkUnit /*unit*/) {}

void BarPartBuilder::addDisks(const DisksViewModel& /*disks*/, const MenuBarConfiguration& /*config*/) {}

}  // namespace varnel
