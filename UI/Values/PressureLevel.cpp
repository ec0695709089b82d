/*
 * Maps each memory pressure level to its localised name; the warning case reads "Elevated".
 */
#include "UI/Values/PressureLevel.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(PressureLevel level) {
    switch (level) {
        case PressureLevel::normal:
            // Looked up by a key rather than by its English text, with a note that tells it apart
            // from the battery's condition.
            return tr("memory.pressure.normal", "Normal",
                      "Memory pressure level (ring, menu bar). Not the battery's condition.");
        case PressureLevel::warning:
            return tr("Elevated", "Elevated");
        case PressureLevel::critical:
            return tr("Critical", "Critical");
    }
    return {};  // not a case of the enumeration
}

}  // namespace varnel
