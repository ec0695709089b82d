/*
 * Maps the system's battery condition text onto three cases and turns a condition back into the
 * text shown. The recognised words are matched in lower case, while unrecognised text is kept as
 * the system wrote it.
 */
#include "UI/Values/BatteryCondition.h"

#include <array>
#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

BatteryCondition BatteryCondition::fromSystemText(std::string_view systemText) {
    // Lower-casing first makes every comparison case-insensitive, so "Good" and "GOOD" both give
    // normal.
    const std::string lower = lowercased(systemText);
    if (lower == "good" || lower == "normal") return Normal{};
    constexpr std::array<std::string_view, 5> service{"service recommended", "check battery", "replace soon",
                                                      "replace now", "service battery"};
    for (std::string_view text : service) {
        if (lower == text) return ServiceRecommended{};
    }
    // The original text, not the lower-cased copy, is kept because title() shows it unchanged.
    return Other{std::string(systemText)};
}

std::string BatteryCondition::title() const {
    if (std::holds_alternative<Normal>(case_)) return tr("Normal", "Normal");
    if (std::holds_alternative<ServiceRecommended>(case_)) {
        return tr("Service Recommended", "Service Recommended");
    }
    // Other is the one case left, shown in the system's own words.
    return std::get<Other>(case_).text;
}

}  // namespace varnel
