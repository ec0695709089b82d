#pragma once

// The sampling side's headers as the application sees them. Three of its types share their names
// with types of the interface (the process row, the load average and the battery state); both
// kinds are needed side by side here, so the sampling side's are seen under the names below. Every
// file of the application includes the sampling side through this header only, and before any
// header of the interface. The sampling engine is reached through MachineSampling only, since
// its coroutine helpers share a name with the interface's too.
#define ProcessUsage SampledProcessUsage
#define LoadAverage SampledLoadAverage
#define BatteryState SampledBatteryState
#define allBatteryStates allSampledBatteryStates
#define batteryStateFromString sampledBatteryStateFromString
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#undef ProcessUsage
#undef LoadAverage
#undef BatteryState
#undef allBatteryStates
#undef batteryStateFromString
