/*
 * Maps each of the four day parts to its English phrase, which `when` then uses as the key of the
 * localised text.
 */
#include "Weather/Texts/DailySummaryPart.h"

#include "Foundation/WeatherTexts.h"

namespace varnel::DailySummary {

std::string_view englishWhen(Part part) noexcept {
    constexpr std::array<std::string_view, 4> phrases{"overnight", "in the morning", "in the afternoon",
                                                      "in the evening"};
    return phrases[static_cast<std::size_t>(part)];
}

std::string when(Part part) { return weatherText(englishWhen(part)); }

}  // namespace varnel::DailySummary
