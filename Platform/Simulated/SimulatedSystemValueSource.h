#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/SystemValueSource.h"

namespace varnel {

/// Named system values in memory, answering size queries and reads as the platform's named-value
/// call does (a read into a smaller buffer fails). A value can be made to fail its read while its
/// size still answers. Counts every call. One thread at a time.
class SimulatedSystemValueSource final : public SystemValueSource {
public:
    struct Value {
        std::vector<std::uint8_t> bytes;
        /// The read fails (the size query still answers).
        bool readFails = false;
    };

    void set(std::string name, Value value) { values_[std::move(name)] = std::move(value); }
    /// A text value as the system stores it: its bytes and a terminating zero.
    void setText(std::string name, std::string_view text);
    /// A 32-bit integer in native (little-endian) order.
    void setInteger(std::string name, std::int32_t value);
    void remove(std::string_view name);

    std::optional<std::size_t> size(std::string_view name) override;
    std::optional<std::size_t> read(std::string_view name, std::span<std::uint8_t> buffer) override;

    int calls() const noexcept { return calls_; }

private:
    std::map<std::string, Value, std::less<>> values_;
    int calls_ = 0;
};

}  // namespace varnel
