#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnel {

/// The frequencies of a unit's performance levels in hertz, slowest first. Exists only in its
/// valid form: at least one entry, each finite and within 1e8…1e10 Hz, strictly increasing.
/// A plain value; built once with the hardware description and read from any thread.
class FrequencyTable {
public:
    /// The table of `hertz` when the list is valid (see the class contract); nullopt otherwise.
    static std::optional<FrequencyTable> fromHertz(std::span<const double> hertz);

    /// The table of a device-tree voltage-state block: 8-byte entries, one per level, slowest
    /// first, whose first 4 bytes are the frequency (unsigned little-endian) and whose last 4 are
    /// not read. Leading entries of 0 are dropped; when the largest entry is below 1e8 the block
    /// is in kilohertz and every entry is multiplied by 1000. Nullopt for a block that is empty or
    /// not a multiple of 8 bytes, holds only zeros, or does not make a valid table.
    static std::optional<FrequencyTable> fromDeviceTreeData(std::span<const std::uint8_t> data);

    /// The one table among `tables` with `count` entries: nullopt when none has that count or
    /// when two of them differ.
    static std::optional<FrequencyTable> matching(std::size_t count, std::span<const FrequencyTable> tables);

    const std::vector<double>& hertz() const noexcept { return hertz_; }
    std::size_t count() const noexcept { return hertz_.size(); }

    friend bool operator==(const FrequencyTable&, const FrequencyTable&) = default;

private:
    explicit FrequencyTable(std::vector<double> hertz) : hertz_(std::move(hertz)) {}

    std::vector<double> hertz_;
};

}  // namespace varnel
