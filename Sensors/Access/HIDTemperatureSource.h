#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace varnel {

/// HID product names ("gas gauge battery", "NAND CH0 temp").
using HIDProductNames = std::set<std::string, std::less<>>;
/// Product name → temperatures in °C, one per service of that name that gave a plausible value,
/// in service order.
using HIDTemperatures = std::map<std::string, std::vector<double>, std::less<>>;

/// The temperature sensors of the HID event system. Sampling thread only.
class HIDTemperatureSource {
public:
    virtual ~HIDTemperatureSource() = default;

    /// The current temperatures of the sensors named in `productNames`. A name with no plausible
    /// value is absent; an empty map is a valid answer.
    virtual HIDTemperatures readTemperatures(const HIDProductNames& productNames) = 0;
};

}  // namespace varnel
