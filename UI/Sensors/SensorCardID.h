#pragma once

#include <array>
#include <string_view>

/// The card ids of the sensors dropdown, under which the user's card order is saved.
namespace varnel::SensorCardID {

inline constexpr std::string_view gauges = "sensors.gauges";
inline constexpr std::string_view fans = "sensors.fans";
inline constexpr std::string_view temperatures = "sensors.temperatures";
inline constexpr std::string_view power = "sensors.power";
inline constexpr std::string_view adapter = "sensors.adapter";
inline constexpr std::string_view voltage = "sensors.voltage";
inline constexpr std::string_view frequency = "sensors.frequency";
inline constexpr std::string_view others = "sensors.others";
/// A card the dropdown no longer has: fan control lives in the fans card.
inline constexpr std::string_view fanControl = "sensors.fanControl";

/// The dropdown's cards in their default order.
inline constexpr std::array<std::string_view, 8> cards{gauges,  fans,    temperatures, power,
                                                       adapter, voltage, frequency,    others};
/// Ids that a saved order may still name but no card carries.
inline constexpr std::array<std::string_view, 1> retired{fanControl};

}  // namespace varnel::SensorCardID
