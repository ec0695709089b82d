#pragma once

#include <cstdint>
#include <optional>

#include "Sensors/Access/SMCKeyInfo.h"

namespace varnel {

/// The answer to a key-info question: the key's info, no such key, or a failure (the call failed
/// or the SMC answered with another error).
class SMCKeyLookup {
public:
    enum class Kind : std::uint8_t { found, notFound, failed };

    static constexpr SMCKeyLookup found(SMCKeyInfo info) noexcept { return {Kind::found, info}; }
    static constexpr SMCKeyLookup notFound() noexcept { return {Kind::notFound, {}}; }
    static constexpr SMCKeyLookup failed() noexcept { return {Kind::failed, {}}; }

    constexpr Kind kind() const noexcept { return kind_; }
    /// The info of `found`; nullopt for the other cases.
    constexpr std::optional<SMCKeyInfo> info() const noexcept {
        if (kind_ != Kind::found) return std::nullopt;
        return info_;
    }

    /// The same case and, for `found`, the same info.
    friend constexpr bool operator==(const SMCKeyLookup&, const SMCKeyLookup&) noexcept = default;

private:
    constexpr SMCKeyLookup(Kind kind, SMCKeyInfo info) noexcept : kind_(kind), info_(info) {}

    Kind kind_;
    SMCKeyInfo info_;  // zero unless found, so the default equality compares only what counts
};

}  // namespace varnel
