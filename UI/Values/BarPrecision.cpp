/*
 * Gives each bar precision its localised title: stable reads "Steady", any other value "Exact".
 */
#include "UI/Values/BarPrecision.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(BarPrecision precision) {
    return precision == BarPrecision::stable ? tr("Steady", "Steady") : tr("Exact", "Exact");
}

}  // namespace varnel
