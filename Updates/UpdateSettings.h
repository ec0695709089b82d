#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// Whether the user allows automatic update checks. Stored by its raw value.
enum class UpdateConsent : std::uint8_t {
    notAsked,  ///< not answered yet: no automatic checks
    accepted,  ///< automatic checks are allowed
    declined,  ///< automatic checks are refused
};

inline constexpr std::array<UpdateConsent, 3> allUpdateConsents{
    UpdateConsent::notAsked, UpdateConsent::accepted, UpdateConsent::declined};

/// The raw value: the case name.
constexpr std::string_view toString(UpdateConsent consent) noexcept {
    constexpr std::array<std::string_view, allUpdateConsents.size()> names{"notAsked", "accepted",
                                                                           "declined"};
    return names[static_cast<std::size_t>(consent)];
}

/// The consent whose raw value equals `text` exactly, or nullopt.
constexpr std::optional<UpdateConsent> updateConsentFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allUpdateConsents);
}

/// How often automatic checks run. Stored by its raw value, which is also its `id`.
enum class UpdateFrequency : std::uint8_t { daily, weekly, monthly };

/// Every frequency, in this order (`allCases`).
inline constexpr std::array<UpdateFrequency, 3> allUpdateFrequencies{
    UpdateFrequency::daily, UpdateFrequency::weekly, UpdateFrequency::monthly};

constexpr std::string_view toString(UpdateFrequency frequency) noexcept {
    constexpr std::array<std::string_view, allUpdateFrequencies.size()> names{"daily", "weekly", "monthly"};
    return names[static_cast<std::size_t>(frequency)];
}

constexpr std::optional<UpdateFrequency> updateFrequencyFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allUpdateFrequencies);
}

/// The time between two automatic checks: a day, a week, or 30 days (not a calendar month).
constexpr std::chrono::seconds interval(UpdateFrequency frequency) noexcept {
    constexpr std::array<std::chrono::seconds, allUpdateFrequencies.size()> intervals{
        std::chrono::seconds(86'400), std::chrono::seconds(604'800), std::chrono::seconds(2'592'000)};
    return intervals[static_cast<std::size_t>(frequency)];
}

/// The user's update choices.
struct UpdateSettings {
    UpdateConsent consent = UpdateConsent::notAsked;
    UpdateFrequency frequency = UpdateFrequency::daily;
    /// Download a found update in the background; in effect only while consent is `accepted`.
    bool downloadsAutomatically = true;

    /// Automatic checks run exactly when consent is `accepted`.
    constexpr bool checksAutomatically() const noexcept { return consent == UpdateConsent::accepted; }

    friend constexpr bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

}  // namespace varnel
