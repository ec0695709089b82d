/*
 * Builds the simulated SMC key table for three identical fans: a minimum, maximum, target and mode
 * key for each fan index, plus the fan count and one temperature key.
 */
#include "FanHelper/Tests/Support/SimulatedFans.h"

#include <string>

namespace varnel::test {

SimulatedSMCKeyTable threeFanTable() {
    SimulatedSMCKeyTable table;
    table.setValue(smcKey("FNum"), SMCDataType::uint8, 3);
    // The prefixes F0, F1 and F2 give keys such as F1Mx.
    for (int fan = 0; fan < 3; ++fan) {
        const std::string prefix = "F" + std::to_string(fan);
        table.setValue(*SMCKey::fromText(prefix + "Mn"), SMCDataType::float_, 1200);
        table.setValue(*SMCKey::fromText(prefix + "Mx"), SMCDataType::float_, 6000);
        table.setValue(*SMCKey::fromText(prefix + "Tg"), SMCDataType::float_, 2000);
        table.setValue(*SMCKey::fromText(prefix + "md"), SMCDataType::uint8, 0);
    }
    table.setValue(smcKey("Tp0C"), SMCDataType::float_, 45);
    return table;
}

}  // namespace varnel::test
