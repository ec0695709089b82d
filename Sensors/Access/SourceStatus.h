#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// Why a sensor source gave nothing.
enum class UnavailableReason : std::uint8_t {
    missing,             // no connection to it could be made
    unexpectedResponse,  // it answered in a form the reader cannot use
    repeatedFailures,    // it failed too often
    disabledInSettings,  // the user turned it off
};

inline constexpr std::array<UnavailableReason, 4> allUnavailableReasons{
    UnavailableReason::missing, UnavailableReason::unexpectedResponse, UnavailableReason::repeatedFailures,
    UnavailableReason::disabledInSettings};

constexpr std::string_view toString(UnavailableReason reason) noexcept {
    constexpr std::array<std::string_view, 4> names{"missing", "unexpectedResponse", "repeatedFailures",
                                                    "disabledInSettings"};
    return names[static_cast<std::size_t>(reason)];
}

constexpr std::optional<UnavailableReason> unavailableReasonFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allUnavailableReasons);
}

/// The state of one sensor source in a pass: unavailable for a reason, unused (the demand did
/// not need it), or available (it answered).
class SourceStatus {
public:
    enum class Kind : std::uint8_t { unavailable, unused, available };

    static constexpr SourceStatus unavailable(UnavailableReason reason) noexcept {
        return {Kind::unavailable, reason};
    }
    static constexpr SourceStatus unused() noexcept { return {Kind::unused, UnavailableReason::missing}; }
    static constexpr SourceStatus available() noexcept {
        return {Kind::available, UnavailableReason::missing};
    }

    constexpr Kind kind() const noexcept { return kind_; }
    /// The reason of `unavailable`; nullopt otherwise.
    constexpr std::optional<UnavailableReason> reason() const noexcept {
        if (kind_ != Kind::unavailable) return std::nullopt;
        return reason_;
    }

    /// The same case and, for unavailable, the same reason.
    friend constexpr bool operator==(SourceStatus, SourceStatus) noexcept = default;

private:
    constexpr SourceStatus(Kind kind, UnavailableReason reason) noexcept : kind_(kind), reason_(reason) {}

    Kind kind_;
    UnavailableReason reason_;  // `missing` unless unavailable, so equality compares what counts
};

}  // namespace varnel
