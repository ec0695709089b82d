#pragma once

#include <optional>
#include <string>
#include <variant>
#include "Weather/Astronomy/CompassPoint.h"
#include "Weather/Texts/DailySummaryPart.h"
#include "Weather/Texts/DailySummaryWindLevel.h"

namespace varnel {

/// The wind of a forecast day: a level, where it comes from when known, and how it changes. Equal
/// when every field is.
struct DayWind {
    /// How the wind changes over the day.
    struct Change {
        /// The same level in every part that has wind; `allDay` when it holds all day.
        struct Steady {
            bool allDay = false;
            friend bool operator==(const Steady&, const Steady&) = default;
        };
        /// Rising to its strongest level, first reached in `part`.
        struct Strengthening {
            DailySummary::Part part = DailySummary::Part::afternoon;
            friend bool operator==(const Strengthening&, const Strengthening&) = default;
        };
        /// Dropping below its strongest level, first in `part`.
        struct Easing {
            DailySummary::Part part = DailySummary::Part::afternoon;
            friend bool operator==(const Easing&, const Easing&) = default;
        };

        std::variant<Steady, Strengthening, Easing> value;

        static Change steady(bool allDay) { return {Steady{allDay}}; }
        static Change strengthening(DailySummary::Part part) { return {Strengthening{part}}; }
        static Change easing(DailySummary::Part part) { return {Easing{part}}; }

        friend bool operator==(const Change&, const Change&) = default;
    };

    DailySummary::WindLevel level = DailySummary::WindLevel::calm;
    std::optional<CompassPoint> direction{};
    Change change = Change::steady(false);

    friend bool operator==(const DayWind&, const DayWind&) = default;
};

/// The localised sentence: the level's title, the direction's "from the …" phrase when known, and
/// the change: "%@." / "%@ %@." steady, "%@ all day." / "%@ %@ all day." steady all day,
/// "%@, strengthening %@." / "%@ %@, strengthening %@." and "%@, easing %@." / "%@ %@, easing %@."
/// with the part's `when`.
std::string text(const DayWind& wind);

}  // namespace varnel
