/*
 * Turns an optional charge hold into the localised line shown for a plugged-in battery that is not
 * charging.
 */
#include "UI/Values/BatteryChargeHold.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

std::string BatteryChargeHold::text(const std::optional<BatteryChargeHold>& hold) {
    if (hold) {
        if (const auto* limit = std::get_if<ChargeLimit>(&hold->case_)) {
            if (!limit->percent) return tr("Charged to Limit", "Charged to Limit");
            // The limit is a whole percent, so it is divided by 100 into a fraction for
            // figurePercent: a limit of 80 becomes 0.8.
            const std::string percent =
                VNFormat::text(VNFormat::figurePercent(static_cast<double>(*limit->percent) / 100));
            return substituted(tr("Charged to %@ Limit", "Charged to %@ Limit"), "%@", percent);
        }
        if (std::holds_alternative<OnHold>(hold->case_)) return tr("Charging on Hold", "Charging on Hold");
    }
    // Reached for no hold at all and for the other and unknown cases alike.
    return tr("Plugged in, not charging", "Plugged in, not charging");
}

}  // namespace varnel
