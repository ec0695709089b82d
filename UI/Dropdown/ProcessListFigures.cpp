/*
 * Decides what a process list shows: the figure-columns header, the first rows, a placeholder and
 * the spoken group count. A null list means no reading yet and is kept apart from an empty one
 * throughout.
 */
#include "UI/Dropdown/ProcessListFigures.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"

namespace varnel {

const FigureColumns* ProcessListFigures::columns() const noexcept {
    // get_if yields null for the One alternative, so a one-column list reports no columns.
    const auto* two = std::get_if<Two>(&figures);
    return two != nullptr ? &two->columns : nullptr;
}

bool ProcessListContent::showsHeader(const ProcessList& processes,
                                     const ProcessListFigures& figures) noexcept {
    return figures.columns() != nullptr && processes != nullptr && !processes->empty();
}

std::span<const ProcessUsage> ProcessListContent::rows(const ProcessList& processes, int limit) noexcept {
    if (processes == nullptr || limit <= 0) return {};
    // With 12 processes and a limit of 5 the span covers 5; with 3 processes it covers all 3. The
    // cast comes after the check for limit ≤ 0, so a negative limit never becomes a huge size.
    const std::size_t count = std::min(processes->size(), static_cast<std::size_t>(limit));
    // The span views the list's own storage and is valid only while that list lives unchanged.
    return std::span<const ProcessUsage>(processes->data(), count);
}

std::optional<std::string> ProcessListContent::placeholder(const ProcessList& processes) {
    if (processes == nullptr) return tr("No data yet", "No data yet", "Process list: no process reading yet");
    if (processes->empty())
        return tr("No notable activity", "No notable activity", "Process list: no process to show");
    return std::nullopt;
}

std::string ProcessListContent::groupCountLabel(std::int64_t count) {
    return trCount("%lld processes", count, "%lld process", "%lld processes",
                   "Process list: spoken count of the processes folded into one row");
}

}  // namespace varnel
