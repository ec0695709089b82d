// The place search's answer decoder on arbitrary bodies: it must give places or an error, never
// crash, read out of bounds or overflow; every place it keeps has coordinates in range and its texts
// cut to length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include "Foundation/TextFolding.h"
#include "Weather/Places/OnlineCitySearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel;
    const auto places = OnlineCitySearch::decodeResults(std::span<const std::uint8_t>(data, size));
    if (!places) return 0;
    for (const CityMatch& place : *places) {
        if (!(std::abs(place.latitude) <= 90) || !(std::abs(place.longitude) <= 180)) __builtin_trap();
        if (place.timeZoneID.empty() || place.matchedName) __builtin_trap();
        for (const std::string* text : {&place.name, &place.region, &place.timeZoneID})
            if (characterCount(*text) > OnlineCitySearch::maximumFieldLength) __builtin_trap();
    }
    return 0;
}
