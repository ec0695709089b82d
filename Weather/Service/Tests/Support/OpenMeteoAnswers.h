#pragma once

// Answers of the forecast service in the form its documentation gives for
// timeformat=unixtime: per place an object with the place's echo fields, "hourly_units" and
// "hourly" (integers, numbers and nulls); an array of them for several places, each with its
// "location_id"; and the error object of a refused query.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/UUID.h"
#include "Weather/WeatherLocation.h"

namespace varnel::testing {

/// A city place (its altitude kept) in the zone `zone`.
inline WeatherLocation openMeteoPlace(double latitude, double longitude, std::optional<double> altitude = {},
                                      std::string zone = "UTC") {
    return WeatherLocation(UUID::random(), "Place", "", std::nullopt, latitude, longitude, altitude,
                           std::move(zone), WeatherLocation::Origin::city);
}

/// One place's object: `hours` hours from `firstHour` (seconds since 1970, a whole hour), with
/// values that vary by hour; `locationID` is written when given.
inline nlohmann::ordered_json openMeteoObject(double latitude, double longitude, const std::string& timezone,
                                              std::int64_t firstHour, int hours,
                                              std::optional<int> locationID = std::nullopt) {
    static constexpr int codes[] = {0, 1, 2, 3, 45, 61, 63, 80, 95, 2, 1, 0};
    nlohmann::ordered_json object;
    object["latitude"] = latitude + 0.00123;
    object["longitude"] = longitude - 0.00456;
    object["generationtime_ms"] = 0.4870891571044922;
    object["utc_offset_seconds"] = timezone == "Europe/Madrid" ? 7200 : 0;
    object["timezone"] = timezone;
    object["timezone_abbreviation"] = timezone == "Europe/Madrid" ? "CEST" : "GMT";
    object["elevation"] = 657.0;
    if (locationID) object["location_id"] = *locationID;
    object["hourly_units"] = {{"time", "unixtime"},         {"temperature_2m", "°C"},
                              {"weather_code", "wmo code"}, {"precipitation_probability", "%"},
                              {"precipitation", "mm"},      {"wind_speed_10m", "m/s"},
                              {"wind_gusts_10m", "m/s"},    {"wind_direction_10m", "°"},
                              {"cloud_cover", "%"},         {"uv_index", ""},
                              {"relative_humidity_2m", "%"}};
    nlohmann::ordered_json hourly;
    for (int i = 0; i < hours; ++i) {
        const double phase = std::sin(i * 0.2617993877991494);
        hourly["time"].push_back(firstHour + i * 3600);
        hourly["temperature_2m"].push_back(std::round((18 + 6 * phase) * 10) / 10);
        hourly["weather_code"].push_back(codes[i % 12]);
        hourly["precipitation_probability"].push_back((i * 7) % 101);
        hourly["precipitation"].push_back(codes[i % 12] >= 61 ? 0.4 + (i % 3) * 0.3 : 0.0);
        hourly["wind_speed_10m"].push_back(std::round((3 + 2 * phase) * 10) / 10);
        hourly["wind_gusts_10m"].push_back(std::round((6 + 3 * phase) * 10) / 10);
        hourly["wind_direction_10m"].push_back((200 + i * 5) % 360);
        hourly["cloud_cover"].push_back((i * 13) % 101);
        // The service gives no UV index at night.
        if (phase < -0.5)
            hourly["uv_index"].push_back(nullptr);
        else
            hourly["uv_index"].push_back(std::round(std::max(0.0, 7 * phase) * 100) / 100);
        hourly["relative_humidity_2m"].push_back(55 + (i % 30));
    }
    object["hourly"] = std::move(hourly);
    return object;
}

/// The answer for `places` places, an array with "location_id" 0, 1, …
inline std::string openMeteoAnswer(int places, std::int64_t firstHour, int hours,
                                   const std::string& timezone = "GMT") {
    nlohmann::ordered_json answer = nlohmann::ordered_json::array();
    for (int i = 0; i < places; ++i)
        answer.push_back(openMeteoObject(40.42 + i, -3.7 + i, timezone, firstHour, hours, i));
    return answer.dump();
}

/// The error object the service answers a refused query with, with status 400.
inline constexpr const char* openMeteoError =
    R"({"error":true,"reason":"Cannot initialize WeatherVariable from invalid String value temperature_3m for key hourly"})";

}  // namespace varnel::testing
