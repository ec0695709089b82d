/*
 * Builds the parameterised series keys by joining a kind prefix to a group name, a decimal fan
 * index or a cluster type.
 */
#include "Sensors/Access/SensorSeriesID.h"

#include <array>
#include <charconv>

namespace varnel {

std::string SensorSeriesID::temperature(SensorGroup group) {
    return "temperature." + std::string(toString(group));
}

std::string SensorSeriesID::fan(int index) {
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), index);
    // Index 2 gives "fan.2"; `result.ptr` marks the end of the written digits.
    return "fan." + std::string(digits.data(), result.ptr);
}

std::string SensorSeriesID::cpuFrequency(std::string_view clusterType) {
    return "frequency." + std::string(clusterType);
}

}  // namespace varnel
