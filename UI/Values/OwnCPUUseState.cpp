/*
 * Builds the settings texts for the program's own CPU use: a formatted percentage, a localised
 * bound for values under 0.01, or a notice that no reliable average exists yet.
 */
#include "UI/Values/OwnCPUUseState.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

std::string ownCPUUseText(double percent, std::optional<std::string_view> locale) {
    if (!std::isfinite(percent) || percent < 0) return std::string(VNFormat::missing);
    if (percent >= 0.01) return VNFormat::percentPointsSignificant(percent, 2, locale);
    // The bound's number uses the current locale, not `locale`; if formatting yields nothing, the
    // literal "0.01" is used.
    std::string bound = VNFormat::numberStyle(2, true).format(0.01).value_or("0.01");
    bound += VNFormat::unitSpace;
    bound += "%";
    return substituted(
        tr("Less than %@", "Less than %@", "Settings, Performance: Varnel\u2019s own CPU use below 0.01 %."),
        "%@", bound);
}

std::string ownCPUUseNotYetReliableText() {
    return tr("Not enough use yet", "Not enough use yet",
              "Settings, Performance: Varnel\u2019s own CPU use before a reliable average exists.");
}

}  // namespace varnel
