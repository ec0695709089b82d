/*
 * Builds validated frequency tables from a list of hertz values or from a raw device-tree block,
 * and picks the one table of a given size from several candidates. Both builders end in fromHertz,
 * so every table produced has passed the same range and ordering checks.
 */
#include "Sensors/Access/FrequencyTable.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

constexpr double lowestHertz = 100'000'000.0;
constexpr double highestHertz = 10'000'000'000.0;
constexpr std::size_t entrySize = 8;

}  // namespace

std::optional<FrequencyTable> FrequencyTable::fromHertz(std::span<const double> hertz) {
    if (hertz.empty()) return std::nullopt;
    for (std::size_t i = 0; i < hertz.size(); ++i) {
        const double value = hertz[i];
        if (!std::isfinite(value) || value < lowestHertz || value > highestHertz) return std::nullopt;
        // Equal neighbours fail as well, since the check demands strictly greater.
        if (i > 0 && !(value > hertz[i - 1])) return std::nullopt;
    }
    return FrequencyTable(std::vector<double>(hertz.begin(), hertz.end()));
}

std::optional<FrequencyTable> FrequencyTable::fromDeviceTreeData(std::span<const std::uint8_t> data) {
    if (data.size() < entrySize || data.size() % entrySize != 0) return std::nullopt;
    std::vector<double> values;
    values.reserve(data.size() / entrySize);
    for (std::size_t offset = 0; offset < data.size(); offset += entrySize) {
        // The bytes are assembled little-endian by hand, so the result is the same on any host;
        // e.g. 00 E1 F5 05 gives 0x05F5E100, which is 100,000,000.
        const std::uint32_t frequency = static_cast<std::uint32_t>(data[offset]) |
                                        static_cast<std::uint32_t>(data[offset + 1]) << 8 |
                                        static_cast<std::uint32_t>(data[offset + 2]) << 16 |
                                        static_cast<std::uint32_t>(data[offset + 3]) << 24;
        // Only leading zeros are dropped: the device tree pads the slowest levels with them; a zero
        // after a real level stays and makes the table invalid.
        if (frequency == 0 && values.empty()) continue;
        values.push_back(static_cast<double>(frequency));
    }
    if (values.empty()) return std::nullopt;
    const double largest = *std::max_element(values.begin(), values.end());
    // Example: a largest entry of 2,400,000 is taken as kilohertz and becomes 2.4e9 Hz; scaling
    // every entry by the same factor keeps their order.
    if (largest < lowestHertz) {
        for (double& value : values)
            value *= 1000.0;
    }
    return fromHertz(values);
}

std::optional<FrequencyTable> FrequencyTable::matching(std::size_t count,
                                                       std::span<const FrequencyTable> tables) {
    const FrequencyTable* first = nullptr;
    for (const FrequencyTable& table : tables) {
        if (table.count() != count) continue;
        // Only tables with the requested count are compared, so tables of other sizes never cause
        // a conflict.
        if (!first) {
            first = &table;
        } else if (table != *first) {
            return std::nullopt;
        }
    }
    if (!first) return std::nullopt;
    return *first;
}

}  // namespace varnel
