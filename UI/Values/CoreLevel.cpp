/*
 * Names a processor's core levels and labels a processor whose cores are all of one kind.
 */
#include "UI/Values/CoreLevel.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

std::string CoreLevel::title() const {
    if (systemName && !systemName->empty()) {
        // The name is compared case-insensitively, but a name that matches neither word is
        // returned exactly as the system gave it.
        const std::string name = lowercased(*systemName);
        if (name == "performance") return tr("Performance", "Performance");
        if (name == "efficiency") return tr("Efficiency", "Efficiency");
        return *systemName;
    }
    // The id replaces "%lld" in decimal, so a level with id 2 and no name gives "Level 2".
    return substituted(tr("Level %lld", "Level %lld"), "%lld", std::to_string(id));
}

std::string CoreLevel::countTitle(std::int64_t cores) {
    return trCount("%lld cores", cores, "%lld core", "%lld cores",
                   "CPU: the cores of a processor without performance levels");
}

}  // namespace varnel
