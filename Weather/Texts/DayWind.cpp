/*
 * Builds the wind sentence. A visitor picks the change's pair of formats and the part to name. The
 * format is then filled with the level's title, the direction's phrase when known, and the part's
 * when text, in that order.
 */
#include "Weather/Texts/DayWind.h"

#include <string_view>
#include "Foundation/WeatherTexts.h"

namespace varnel {

std::string text(const DayWind& wind) {
    const std::string level = DailySummary::title(wind.level);
    struct Formats {
        std::string_view withoutDirection;
        std::string_view withDirection;
        std::optional<DailySummary::Part> part;
    };
    struct Choice {
        Formats operator()(const DayWind::Change::Steady& c) const {
            if (c.allDay) return {"%@ all day.", "%@ %@ all day.", std::nullopt};
            return {"%@.", "%@ %@.", std::nullopt};
        }
        Formats operator()(const DayWind::Change::Strengthening& c) const {
            return {"%@, strengthening %@.", "%@ %@, strengthening %@.", c.part};
        }
        Formats operator()(const DayWind::Change::Easing& c) const {
            return {"%@, easing %@.", "%@ %@, easing %@.", c.part};
        }
    };
    const Formats f = std::visit(Choice{}, wind.change.value);
    // Only strengthening and easing carry a part; for steady wind this stays empty and is never
    // passed.
    const std::string when = f.part ? DailySummary::when(*f.part) : std::string{};
    if (!wind.direction) {
        // The arguments must match the format's placeholders: two with a part, one without. A
        // known direction adds one more, between the level and the part.
        if (f.part) return weatherFormat(f.withoutDirection, {level, when});
        return weatherFormat(f.withoutDirection, {level});
    }
    const std::string from = fromPhrase(*wind.direction);
    if (f.part) return weatherFormat(f.withDirection, {level, from, when});
    return weatherFormat(f.withDirection, {level, from});
}

}  // namespace varnel
