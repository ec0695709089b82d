// The city index on arbitrary tables: searching, taking lines apart, region names and the nearest
// city must give values or nothing, never crash, read out of bounds or overflow. The input's first
// byte picks the language and the query length; the query is taken from the input's start, so that
// it matches keys the mutations copy around.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include "Weather/Places/CityIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const CityIndex index(text, (data[0] & 1) ? "es" : "en");
    const std::size_t queryLength = std::min<std::size_t>(data[0] >> 4, text.size());
    for (const std::string& query : {text.substr(0, queryLength), std::string("sa")}) {
        for (const CityMatch& match : index.search(query, 1 + (data[0] >> 1 & 7)))
            if (match.name.empty()) __builtin_trap();
    }
    if (const auto nearest = index.nearest(40.4, -3.7))
        if (!(nearest->kilometres >= 0 && nearest->kilometres <= 20016)) __builtin_trap();
    if (index.timeZoneID(-33.9, 151.2).empty()) __builtin_trap();
    return 0;
}
