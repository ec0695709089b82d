/*
 * Turns a moon elongation into one of eight phases and maps each phase to its texts. The texts
 * come from tables indexed by the enum's underlying value. title passes the English title to the
 * weather texts as its lookup key, while symbolName returns a fixed image name.
 */
#include "Weather/Astronomy/MoonPhase.h"

#include "Foundation/WeatherTexts.h"

namespace varnel {

MoonPhase moonPhase(double elongation) noexcept {
    // The new phase wraps across 0/360, so both of its ends are tested before the rising ranges.
    // An elongation such as 355 therefore never reaches the crescent test. A NaN fails every test
    // and ends as waning crescent.
    if (elongation < 10) return MoonPhase::new_;
    if (elongation >= 350) return MoonPhase::new_;
    if (elongation < 80) return MoonPhase::waxingCrescent;
    if (elongation < 100) return MoonPhase::firstQuarter;
    if (elongation < 170) return MoonPhase::waxingGibbous;
    if (elongation < 190) return MoonPhase::full;
    if (elongation < 260) return MoonPhase::waningGibbous;
    if (elongation < 280) return MoonPhase::lastQuarter;
    return MoonPhase::waningCrescent;
}

std::string_view englishTitle(MoonPhase phase) noexcept {
    // The titles must stay in enum order, since the phase's underlying value indexes them.
    constexpr std::array<std::string_view, 8> titles{"New moon",       "Waxing crescent", "First quarter",
                                                     "Waxing gibbous", "Full moon",       "Waning gibbous",
                                                     "Last quarter",   "Waning crescent"};
    return titles[static_cast<std::size_t>(phase)];
}

std::string title(MoonPhase phase) { return weatherText(englishTitle(phase)); }

std::string_view symbolName(MoonPhase phase) noexcept {
    // These names also follow enum order; reordering the enum without reordering this array
    // mismatches the symbols.
    constexpr std::array<std::string_view, 8> names{"moonphase.new.moon",      "moonphase.waxing.crescent",
                                                    "moonphase.first.quarter", "moonphase.waxing.gibbous",
                                                    "moonphase.full.moon",     "moonphase.waning.gibbous",
                                                    "moonphase.last.quarter",  "moonphase.waning.crescent"};
    return names[static_cast<std::size_t>(phase)];
}

}  // namespace varnel
