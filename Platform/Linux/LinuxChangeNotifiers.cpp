/*
 * Builds the three notifiers from the flags, which are declared first and so already exist.
 */
#include "Platform/Linux/LinuxChangeNotifiers.h"

namespace varnel {

LinuxChangeNotifiers::LinuxChangeNotifiers(SerialQueue& queue)
    : uevents_({SubsystemFlag{"block", disks_}, SubsystemFlag{"power_supply", battery_}}, queue),
      routes_(network_, queue, networkLinks_),
      mountTable_(mounts_, "/", queue) {}

}  // namespace varnel
