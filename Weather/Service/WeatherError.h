#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/DecodingError.h"

namespace varnel {

/// Every failure of the weather service: the transport, the providers and the store report these
/// values and nothing else. Equality compares the case and its payload (an absent payload equals
/// only an absent one).
struct WeatherError {
    /// The cases, in their declared order.
    enum class Kind : std::uint8_t {
        offline,
        timedOut,
        constrainedNetwork,
        serviceUnavailable,  ///< payload `status`, optional
        throttled,           ///< payload `retryAfter` (seconds), optional
        rejected,            ///< payload `status`, always present
        invalidResponse,
        responseTooLarge,
        disallowedDestination,
        cancelled,
        /// MET Norway's terms ask every program to name how its distributor can be reached; this
        /// run has no contact address, so nothing is asked.
        noServiceContact,
        /// MET Norway refused this program's identification (a 403): asked again only after the
        /// next start or with another contact address.
        identificationRefused,
    };

    Kind kind = Kind::offline;
    /// The HTTP status of `serviceUnavailable` (when known) and `rejected`; none for other cases.
    std::optional<int> status;
    /// The wait of `throttled`, when the service named one; none for other cases.
    std::optional<double> retryAfter;

    static WeatherError offline() noexcept { return {Kind::offline, std::nullopt, std::nullopt}; }
    static WeatherError timedOut() noexcept { return {Kind::timedOut, std::nullopt, std::nullopt}; }
    static WeatherError constrainedNetwork() noexcept {
        return {Kind::constrainedNetwork, std::nullopt, std::nullopt};
    }
    static WeatherError serviceUnavailable(std::optional<int> status = std::nullopt) noexcept {
        return {Kind::serviceUnavailable, status, std::nullopt};
    }
    static WeatherError throttled(std::optional<double> retryAfter = std::nullopt) noexcept {
        return {Kind::throttled, std::nullopt, retryAfter};
    }
    static WeatherError rejected(int status) noexcept { return {Kind::rejected, status, std::nullopt}; }
    static WeatherError invalidResponse() noexcept {
        return {Kind::invalidResponse, std::nullopt, std::nullopt};
    }
    static WeatherError responseTooLarge() noexcept {
        return {Kind::responseTooLarge, std::nullopt, std::nullopt};
    }
    static WeatherError disallowedDestination() noexcept {
        return {Kind::disallowedDestination, std::nullopt, std::nullopt};
    }
    static WeatherError cancelled() noexcept { return {Kind::cancelled, std::nullopt, std::nullopt}; }
    static WeatherError noServiceContact() noexcept {
        return {Kind::noServiceContact, std::nullopt, std::nullopt};
    }
    static WeatherError identificationRefused() noexcept {
        return {Kind::identificationRefused, std::nullopt, std::nullopt};
    }

    /// The text the interface shows, localised through the weather texts.
    std::string message() const;

    /// True for `rejected`, `disallowedDestination`, `noServiceContact` and
    /// `identificationRefused`: after them no automatic request follows until the user asks or the
    /// settings change (and for the last two, not even then).
    bool blocksAutomaticRequests() const noexcept {
        return kind == Kind::rejected || kind == Kind::disallowedDestination ||
               kind == Kind::noServiceContact || kind == Kind::identificationRefused;
    }

    friend bool operator==(const WeatherError&, const WeatherError&) = default;
};

inline constexpr std::array<WeatherError::Kind, 12> allWeatherErrorKinds{
    WeatherError::Kind::offline,
    WeatherError::Kind::timedOut,
    WeatherError::Kind::constrainedNetwork,
    WeatherError::Kind::serviceUnavailable,
    WeatherError::Kind::throttled,
    WeatherError::Kind::rejected,
    WeatherError::Kind::invalidResponse,
    WeatherError::Kind::responseTooLarge,
    WeatherError::Kind::disallowedDestination,
    WeatherError::Kind::cancelled,
    WeatherError::Kind::noServiceContact,
    WeatherError::Kind::identificationRefused};

/// The case name: "offline", "timedOut", … "identificationRefused".
std::string_view toString(WeatherError::Kind kind) noexcept;
/// The case whose name equals `text` exactly, or nullopt.
std::optional<WeatherError::Kind> weatherErrorKindFromString(std::string_view text) noexcept;

/// What a stored error object with zero or several keys fails with, as its description.
inline constexpr std::string_view weatherErrorKeyCountDescription =
    "Invalid number of keys found, expected one.";

/// The stored form: an object with the case name as its one key, holding an object of the payload
/// ({"serviceUnavailable":{"status":503}}, {"throttled":{}}, {"offline":{}}).
nlohmann::ordered_json toJSON(const WeatherError& error);

/// Reads the stored form back. An object without exactly one key fails with `wrongType` at key ""
/// (described by weatherErrorKeyCountDescription); an unknown case name with `unknownCase`; a
/// `rejected` without its status with `missingValue` at "status"; a payload of the wrong type, a
/// status that is no integer, with `wrongType` or `invalidValue` at its key.
std::expected<WeatherError, DecodingError> weatherErrorFromJSON(const nlohmann::ordered_json& value);

}  // namespace varnel
