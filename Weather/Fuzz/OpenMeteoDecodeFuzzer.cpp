// The Open-Meteo answer decoder on arbitrary bodies: it must give reports or an error, never crash,
// read out of bounds or overflow. The first byte chooses one or two places; `now` is fixed so that
// seed answers around 1970 keep their hours.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include "Weather/Service/OpenMeteoProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel;
    static const std::vector<WeatherLocation> places{
        WeatherLocation(UUID(), "A", "", std::nullopt, 40.42, -3.7, 650, "Europe/Madrid",
                        WeatherLocation::Origin::city),
        WeatherLocation(UUID(), "B", "", std::nullopt, -33.87, 151.21, std::nullopt, "UTC",
                        WeatherLocation::Origin::coordinates)};
    if (size == 0) return 0;
    const std::size_t count = (data[0] & 1) + 1;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    const Date now = Date(std::chrono::seconds(36000));
    const auto reports = OpenMeteoServerProvider("https://forecast.test")
                             .decode(body, std::span<const WeatherLocation>(places).first(count), now);
    if (reports && reports->size() != count) __builtin_trap();
    return 0;
}
