#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

/// The eight phases of the moon, by the elongation of the moon from the sun (degrees, 0 to 360).
enum class MoonPhase : std::uint8_t {
    new_,            // below 10, or 350 and above ("new" is a keyword)
    waxingCrescent,  // 10 up to 80
    firstQuarter,    // 80 up to 100
    waxingGibbous,   // 100 up to 170
    full,            // 170 up to 190
    waningGibbous,   // 190 up to 260
    lastQuarter,     // 260 up to 280
    waningCrescent,  // 280 up to 350
};

/// Every phase, in the order above.
inline constexpr std::array<MoonPhase, 8> allMoonPhases{
    MoonPhase::new_, MoonPhase::waxingCrescent, MoonPhase::firstQuarter, MoonPhase::waxingGibbous,
    MoonPhase::full, MoonPhase::waningGibbous,  MoonPhase::lastQuarter,  MoonPhase::waningCrescent};

/// The phase of an elongation of 0 to 360 degrees: each range includes its lower bound and excludes
/// its upper one.
MoonPhase moonPhase(double elongation) noexcept;

/// The English title, the key of the localised one: "New moon", "Waxing crescent", "First quarter",
/// "Waxing gibbous", "Full moon", "Waning gibbous", "Last quarter", "Waning crescent".
std::string_view englishTitle(MoonPhase phase) noexcept;

/// The title in the current language, through the weather texts.
std::string title(MoonPhase phase);

/// The name of the phase's symbol image ("moonphase.new.moon" …), which the interface draws through
/// its symbol table.
std::string_view symbolName(MoonPhase phase) noexcept;

}  // namespace varnel
