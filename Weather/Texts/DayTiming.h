#pragma once

#include <string>
#include <variant>
#include <vector>
#include "Weather/Texts/DailySummaryPart.h"

namespace varnel {

/// When in a day something happens: in some of its parts, or all day. Equal when case and parts
/// are.
struct DayTiming {
    /// In these parts, ascending.
    struct Parts {
        std::vector<DailySummary::Part> parts;
        friend bool operator==(const Parts&, const Parts&) = default;
    };
    /// All day.
    struct AllDay {
        friend bool operator==(const AllDay&, const AllDay&) = default;
    };

    std::variant<Parts, AllDay> value;

    static DayTiming parts(std::vector<DailySummary::Part> parts) { return {Parts{std::move(parts)}}; }
    static DayTiming allDay() { return {AllDay{}}; }

    friend bool operator==(const DayTiming&, const DayTiming&) = default;
};

/// The localised text: "all day"; one part's `when`; two parts as "%@ and %@"; three as
/// "%@, %@, and %@"; no part or four or more read "all day".
std::string text(const DayTiming& timing);

}  // namespace varnel
