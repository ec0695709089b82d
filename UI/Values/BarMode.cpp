/*
 * Gives each bar arrangement its localised title, used wherever the setting is shown.
 */
#include "UI/Values/BarMode.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(BarMode mode) {
    // Any value other than perModule, combined included, is titled "Combined".
    return mode == BarMode::perModule ? tr("One per module", "One per module") : tr("Combined", "Combined");
}

}  // namespace varnel
