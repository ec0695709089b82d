#pragma once

#include <string>
#include "Weather/PrecipitationKind.h"
#include "Weather/Texts/DayTiming.h"

namespace varnel {

/// The precipitation of a forecast day: its kind, whether it is likely (said plainly) or only
/// possible, and when. Equal when every field is.
struct DayPrecipitation {
    PrecipitationKind kind = PrecipitationKind::rain;
    bool isLikely = true;
    DayTiming timing = DayTiming::allDay();

    friend bool operator==(const DayPrecipitation&, const DayPrecipitation&) = default;
};

/// The localised text, "rain %@" or "possible rain %@" (and so on for each kind, thunderstorm as
/// "thunderstorms %@") with the timing's text.
std::string text(const DayPrecipitation& precipitation);

}  // namespace varnel
