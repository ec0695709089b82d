#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace varnel {

/// The system's charge policy while it holds a battery on external power below full: why, and the
/// charge limit when the user set one.
struct ChargePolicy {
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

    friend bool operator==(const ChargePolicy&, const ChargePolicy&) = default;
};

}  // namespace varnel
