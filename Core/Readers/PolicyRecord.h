#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/KeyedArchive.h"

namespace varnel {

/// One charge policy record of a charging preferences archive, as the power manager archives it
/// under the class name "ChargeCtrlPolicy". Only ever decoded.
struct PolicyRecord {
    /// The class name the records are archived under.
    static constexpr std::string_view archivedClassName = "ChargeCtrlPolicy";

    /// Why charging is held ("reason"); absent when the record has none.
    std::optional<std::string> reason;
    /// The charge limit in percent ("soclimit"), 1…100; absent when the record has none, or one
    /// that is not a whole number in that range.
    std::optional<std::int64_t> limit;
    /// Whether the record no longer holds ("terminated"; false when missing).
    bool terminated = false;

    /// The record `instance` of `archive` holds, or nullopt when it is not a "ChargeCtrlPolicy"
    /// instance, or a field is of a kind that no record holds: a "reason" that is not a
    /// reference to text (or to no object), a "terminated" that is not a boolean or a number.
    /// A "soclimit" of another kind only leaves the limit absent.
    static std::optional<PolicyRecord> decode(const KeyedArchive& archive, const DefaultsValue& instance);

    /// The records of the array at the root of `archive`, in order; nullopt when the root is not
    /// an array or one of its elements is not a record that decodes (the whole archive is then
    /// refused, as an unarchiver limited to arrays and these records refuses it).
    static std::optional<std::vector<PolicyRecord>> decodeArchive(const KeyedArchive& archive);

    friend bool operator==(const PolicyRecord&, const PolicyRecord&) = default;
};

}  // namespace varnel
