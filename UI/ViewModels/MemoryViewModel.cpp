/*
 * Derives used memory and its share of the total from the stored byte figures, and returns the
 * live history, or a default-built one when none is stored.
 */
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {

double MemoryViewModel::usedBytes() const { return appBytes() + wiredBytes() + compressedBytes(); }

double MemoryViewModel::usedFraction() const {
    const double total = totalBytes();
    const double used = usedBytes();
    return total > 0 ? used / total : 0;
}

MemoryHistory MemoryViewModel::live() const {
    const History& stored = history();
    const auto entry = stored.find(HistoryRange::live);
    return entry != stored.end() ? entry->second : MemoryHistory{};
}

}  // namespace varnel
