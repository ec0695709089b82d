/*
 * Computes the CPU model's derived figures from its observed getters, so each read registers and
 * dependent views follow changes to user, system, history and cores.
 */
#include "UI/ViewModels/CPUViewModel.h"

#include <cmath>

namespace varnel {

double CPUViewModel::total() const {
    const double sum = user() + system();
    // With user 0.7 and system 0.5 the sum is 1.2, clamped to 1. A NaN input gives 1.
    if (std::isnan(sum)) return 1;
    return sum < 1 ? sum : 1;
}

double CPUViewModel::idle() const {
    const double sum = user() + system();
    const double rest = 1 - sum;
    // A NaN sum fails sum < 1, so idle is 0. With 0.3 and 0.2 it is 0.5.
    return sum < 1 && rest >= 0 ? rest : 0;
}

CPUHistory CPUViewModel::live() const {
    const History& stored = history();
    const auto entry = stored.find(HistoryRange::live);
    // With no live entry, a default-constructed CPUHistory is returned.
    return entry != stored.end() ? entry->second : CPUHistory{};
}

std::vector<CoreLoad> CPUViewModel::cores(std::int64_t level) const {
    std::vector<CoreLoad> result;
    for (const CoreLoad& core : cores()) {
        if (core.level == level) result.push_back(core);
    }
    return result;
}

std::optional<double> CPUViewModel::average(std::int64_t level) const {
    double sum = 0;
    std::size_t count = 0;
    for (const CoreLoad& core : cores()) {
        if (core.level != level) continue;
        sum += core.usage;
        ++count;
    }
    // With cores of the level at 0.2 and 0.6, the result is 0.4. A level with no cores gives none,
    // which avoids dividing by zero.
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

}  // namespace varnel
