/*
 * Three independent functions that turn a bar order into module kinds, put module settings into a
 * new order within the slots those modules already hold, and build a module's autosave name.
 */
#include "App/StatusItems/StatusItemOrder.h"

namespace varnel::StatusItemOrder {

// Each appearance of the combined item expands to all of `combined`; for example, order [cpu,
// combined] with combined [memory, disk] gives [cpu, memory, disk].
std::vector<ModuleKind> modules(const std::vector<BarItemID>& order,
                                const std::vector<ModuleKind>& combined) {
    std::vector<ModuleKind> result;
    for (const BarItemID& id : order) {
        if (id.kind)
            result.push_back(*id.kind);
        else
            result.insert(result.end(), combined.begin(), combined.end());
    }
    return result;
}

std::vector<ModuleSettings> applyOrder(const std::vector<ModuleKind>& order,
                                       const std::vector<ModuleSettings>& settings) {
    // Holds the first settings entry of each listed kind, in `order`'s sequence; a kind with no
    // entry adds nothing. Example: order [b, a] and settings [a, x, b] give picked [b, a] and a
    // result of [b, x, a].
    std::vector<const ModuleSettings*> picked;
    for (ModuleKind kind : order)
        for (const ModuleSettings& entry : settings)
            if (entry.kind == kind) {
                picked.push_back(&entry);
                break;
            }
    std::vector<ModuleSettings> result;
    result.reserve(settings.size());
    std::size_t next = 0;
    for (const ModuleSettings& entry : settings) {
        const bool listed = std::find(order.begin(), order.end(), entry.kind) != order.end();
        // A listed kind that has more than one settings entry uses up picked entries early; once
        // they run out, the remaining slots keep their own entry.
        if (listed && next < picked.size())
            result.push_back(*picked[next++]);
        else
            result.push_back(entry);
    }
    return result;
}

std::string autosaveName(ModuleKind kind, std::string_view prefix) {
    std::string name(prefix);
    name += '.';
    name += toString(kind);
    return name;
}

}  // namespace varnel::StatusItemOrder
