#include "UI/Values/MemoryBarValue.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(MemoryBarValue value) {
    if (value == MemoryBarValue::usage) return tr("Usage", "Usage");
    // Shared with the memory dropdown's legend and rows; kept for the life of the process.
    static const std::string pressure =
        tr("memory.pressure", "Pressure",
           "Memory: memory pressure (legend, menu bar value, row). Not the weather's air pressure.");
    return pressure;
}

}  // namespace varnel
