#pragma once

#include <memory>

#include "Platform/Simulated/SimulatedSMCDevice.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"

namespace varnel::test {

/// A simulated controller with three fans (F<n>Mn 1200, F<n>Mx 6000, F<n>Tg 2000 as "flt ", F<n>md
/// 0 as "ui8 "), FNum 3, and a few temperature keys as "flt " (Tp0C 45).
SimulatedSMCKeyTable threeFanTable();

}  // namespace varnel::test
