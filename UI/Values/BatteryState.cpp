/*
 * Gives each battery state its localised title.
 */
#include "UI/Values/BatteryState.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(BatteryState state) {
    switch (state) {
        case BatteryState::discharging:
            return tr("On battery", "On battery");
        case BatteryState::charging:
            return tr("Charging", "Charging");
        case BatteryState::charged:
            return tr("Charged", "Charged");
        case BatteryState::pluggedNotCharging:
            return tr("Plugged in, not charging", "Plugged in, not charging");
    }
    // Reached only by a value outside the four cases, such as one cast from an unknown raw number;
    // it gives an empty title.
    return {};  // not a case of the enumeration
}

}  // namespace varnel
