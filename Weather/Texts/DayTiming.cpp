/*
 * Turns a DayTiming into words: "all day", or the parts' when texts joined by a format chosen by
 * their count.
 */
#include "Weather/Texts/DayTiming.h"

#include "Foundation/WeatherTexts.h"

namespace varnel {

std::string text(const DayTiming& timing) {
    const auto* parts = std::get_if<DayTiming::Parts>(&timing.value);
    // Any value that is not Parts is the AllDay case.
    if (!parts) return weatherText("all day");
    const std::vector<DailySummary::Part>& p = parts->parts;
    switch (p.size()) {
        case 1:
            return DailySummary::when(p[0]);
        case 2:
            return weatherFormat("%@ and %@", {DailySummary::when(p[0]), DailySummary::when(p[1])});
        case 3:
            return weatherFormat("%@, %@, and %@", {DailySummary::when(p[0]), DailySummary::when(p[1]),
                                                    DailySummary::when(p[2])});
        // An empty parts list, and one of four or more parts, has no format of its own and reads
        // as all day.
        default:
            return weatherText("all day");
    }
}

}  // namespace varnel
