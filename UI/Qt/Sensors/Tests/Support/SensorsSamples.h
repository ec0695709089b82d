#pragma once

// Sensors view models filled the way the sensors controller fills them on two kinds of machine.

#include "UI/Sensors/SensorsViewModel.h"

namespace varnel::samples {

/// A fifth-generation Max chip: every temperature group, two positioned fans, every power figure
/// and both kinds of CPU cluster.
void fillMaxMachine(SensorsViewModel& model);
/// A Linux laptop: CPU, battery, SSD and Wi-Fi temperatures, one fan, battery and system power.
void fillLinuxLaptop(SensorsViewModel& model);

}  // namespace varnel::samples
