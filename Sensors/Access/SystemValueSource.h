#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace varnel {

/// Named system values as bytes ("machdep.cpu.brand_string", "hw.nperflevels" …), with the size
/// query and read of the platform's named-value call: a text value's bytes include its
/// terminating zero, an integer is 4 bytes in native order. Implementations: the Linux source
/// (from /proc and /sys) and a simulated one from fixtures. One thread at a time.
class SystemValueSource {
public:
    virtual ~SystemValueSource() = default;

    /// The size in bytes of the value `name`; nullopt when there is no such value or it cannot be
    /// read.
    virtual std::optional<std::size_t> size(std::string_view name) = 0;

    /// Copies the value `name` into the start of `buffer` and returns its size; nullopt when there
    /// is no such value, it cannot be read, or `buffer` is smaller than the value.
    virtual std::optional<std::size_t> read(std::string_view name, std::span<std::uint8_t> buffer) = 0;
};

}  // namespace varnel
