#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/Clock.h"

namespace varnel {

/// The system's charge policy while it holds a battery on external power below full: why, and the
/// charge limit when the user set one.
///
/// Besides the sources that know a policy of their own, a policy can come from a charging
/// preferences file: a property list (binary or XML) whose "policies" member is the data of a
/// keyed archive, its root an array of "ChargeCtrlPolicy" records (`PolicyRecord`). The policy is
/// the first record not terminated; a file without one holds none.
struct ChargePolicy {
    struct Cache;

    /// The reason of a limit the user set.
    static constexpr std::string_view manualChargeLimitReason = "manualChargeLimit";

    std::optional<std::string> reason;
    /// The charge limit in percent of full charge, 1…100; absent when there is no usable figure.
    std::optional<std::int64_t> limit;

    ChargePolicy() = default;
    ChargePolicy(std::optional<std::string> reason_, std::optional<std::int64_t> limit_)
        : reason(std::move(reason_)), limit(limit_) {}

    /// Whether the user set the limit.
    bool isManualLimit() const noexcept { return reason == manualChargeLimitReason; }

    /// The policy the charging preferences file at `path` holds; nullopt when the path is missing,
    /// is a symbolic link or anything but a regular file, holds more than
    /// `ChargePolicyFile::largestBytes`, cannot be read, was replaced while it was being opened, or
    /// does not hold a policy (`decode`).
    ///
    /// What a file gave is kept, in one cache for the whole process keyed by path, with the file's
    /// modification time (to the nanosecond): while that time is unchanged, a load costs one
    /// `lstat` and a lookup. A file that could not be read is not kept, so that it is tried again.
    /// Safe to call from any thread: the cache's lock is held for the lookup and for the store
    /// only, never while the file is read or decoded (two loads of a changed file may then both
    /// read it; the later store wins).
    static std::optional<ChargePolicy> load(const std::string& path);

    /// The policy the content of a charging preferences file holds, or nullopt: not a property
    /// list, not a dictionary whose "policies" is data, the data not a keyed archive whose root is
    /// an array of records that all decode (`PolicyRecord::decodeArchive`), or no record that is
    /// not terminated.
    static std::optional<ChargePolicy> decode(std::span<const std::uint8_t> file);

    friend bool operator==(const ChargePolicy&, const ChargePolicy&) = default;
};

/// What the policy cache keeps for one file: its modification time when it was read, and the
/// policy it held (absent included).
struct ChargePolicy::Cache {
    Date modified;
    std::optional<ChargePolicy> policy;
};

}  // namespace varnel
