#pragma once

#include <optional>
#include "Foundation/Clock.h"
#include "Weather/Astronomy/MoonPhase.h"

namespace varnel {

/// The moon's times and phase for one place and one local calendar day (Astronomy::moon).
struct MoonDay {
    /// The first rising crossing of −0.833° by the moon's parallax-corrected elevation during the day.
    std::optional<Date> moonrise{};
    /// The first falling crossing of −0.833° during the day, found independently of `moonrise`, so
    /// it may be the earlier of the two.
    std::optional<Date> moonset{};
    /// The lit fraction of the disc at the middle of the day, 0 to 1.
    double illumination;
    /// The phase at the middle of the day.
    MoonPhase phase;

    bool operator==(const MoonDay&) const = default;
};

}  // namespace varnel
