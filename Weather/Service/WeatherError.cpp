/*
 * Gives each weather error case its name, the localised text the interface shows and a stored JSON
 * form that reads back into the same value. toJSON and weatherErrorFromJSON mirror each other: the
 * case name from toString is the object's only key, and its value is an object holding the
 * payload. optionalStatus reads the shared "status" member for both serviceUnavailable and
 * rejected.
 */
#include "Weather/Service/WeatherError.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include "Foundation/RawText.h"
#include "Foundation/WeatherTexts.h"

namespace varnel {

// These names are the keys of the stored form, so renaming a case changes the stored data.
std::string_view toString(WeatherError::Kind kind) noexcept {
    using enum WeatherError::Kind;
    switch (kind) {
        case offline:
            return "offline";
        case timedOut:
            return "timedOut";
        case constrainedNetwork:
            return "constrainedNetwork";
        case serviceUnavailable:
            return "serviceUnavailable";
        case throttled:
            return "throttled";
        case rejected:
            return "rejected";
        case invalidResponse:
            return "invalidResponse";
        case responseTooLarge:
            return "responseTooLarge";
        case disallowedDestination:
            return "disallowedDestination";
        case cancelled:
            return "cancelled";
        case noServiceContact:
            return "noServiceContact";
        case identificationRefused:
            return "identificationRefused";
    }
    // A value outside the declared cases gets an empty name.
    return {};
}

std::optional<WeatherError::Kind> weatherErrorKindFromString(std::string_view text) noexcept {
    // Looks the text up among the twelve cases of allWeatherErrorKinds.
    return caseFromRawText(text, allWeatherErrorKinds);
}

std::string WeatherError::message() const {
    switch (kind) {
        case Kind::offline:
            return weatherText("No internet connection");
        case Kind::timedOut:
            return weatherText("The service didn’t respond in time");
        case Kind::constrainedNetwork:
            return weatherText("Network with limited data: click Refresh to check");
        case Kind::serviceUnavailable:
            return weatherText("The service isn’t available");
        case Kind::throttled:
            return weatherText("The service asks to wait before checking again");
        case Kind::rejected: {
            // A missing status shows as 0. Only 403 has its own text, so 401 gives "Request
            // refused by the service (401)".
            const int code = status.value_or(0);
            if (code == 403) return weatherText("The service refused the request (403)");
            return weatherFormat("Request refused by the service (%@)", {std::to_string(code)});
        }
        case Kind::invalidResponse:
            return weatherText("Invalid service response");
        case Kind::responseTooLarge:
            return weatherText("Service response too large");
        case Kind::disallowedDestination:
            return weatherText("Network destination not allowed");
        case Kind::cancelled:
            return weatherText("Request canceled");
        case Kind::noServiceContact:
            return weatherText(
                "This build has no contact address for the forecast service: set VARNEL_SERVICE_CONTACT "
                "to your e-mail or web address and start it again");
        case Kind::identificationRefused:
            return weatherText(
                "The forecast service refused this program’s requests: start Varnel again with "
                "VARNEL_SERVICE_CONTACT set to your e-mail or web address");
    }
    return {};
}

nlohmann::ordered_json toJSON(const WeatherError& error) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    // Only these three cases carry a payload. Every other case stores an empty object, as in
    // {"offline":{}}.
    switch (error.kind) {
        case WeatherError::Kind::serviceUnavailable:
            // An absent status leaves the member out, so reading the form back gives none again.
            if (error.status) payload["status"] = *error.status;
            break;
        case WeatherError::Kind::throttled:
            if (error.retryAfter) payload["retryAfter"] = *error.retryAfter;
            break;
        case WeatherError::Kind::rejected:
            // The status is always written, and 0 stands in when it is absent, because reading
            // back requires it for rejected.
            payload["status"] = error.status.value_or(0);
            break;
        default:
            break;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // throttled(120) becomes {"throttled":{"retryAfter":120}}.
    object[std::string(toString(error.kind))] = std::move(payload);
    return object;
}

namespace {

using Payload = nlohmann::ordered_json;

// The integer at `key` of `payload`: none when absent or null. A number with a fraction, or beyond
// an int, is invalid; any other JSON type is the wrong type.
std::expected<std::optional<int>, DecodingError> optionalStatus(const Payload& payload) {
    const auto found = payload.find("status");
    if (found == payload.end() || found->is_null()) return std::optional<int>{};
    if (!found->is_number()) return std::unexpected(DecodingError{DecodingProblem::wrongType, "status"});
    const double value = found->get<double>();
    // Integer JSON numbers take this path, and fractional ones take the path below.
    if (found->is_number_integer()) {
        // The value is widened to long double, so signed and unsigned values compare alike against
        // the int limits. 3000000000 exceeds the maximum and fails with invalidValue.
        const auto whole = found->is_number_unsigned() ? static_cast<long double>(found->get<std::uint64_t>())
                                                       : static_cast<long double>(found->get<std::int64_t>());
        if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
            return std::unexpected(DecodingError{DecodingProblem::invalidValue, "status"});
        return std::optional<int>(static_cast<int>(whole));
    }
    // 503.0 becomes 503. Both 503.5 and infinity fail with invalidValue.
    if (!std::isfinite(value) || value != std::trunc(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return std::unexpected(DecodingError{DecodingProblem::invalidValue, "status"});
    return std::optional<int>(static_cast<int>(value));
}

}  // namespace

std::expected<WeatherError, DecodingError> weatherErrorFromJSON(const nlohmann::ordered_json& value) {
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});
    // Both {} and an object with two keys fail here with wrongType at the empty key.
    if (value.size() != 1) return std::unexpected(DecodingError{DecodingProblem::wrongType, ""});
    const auto entry = value.begin();
    const std::optional<WeatherError::Kind> kind = weatherErrorKindFromString(entry.key());
    if (!kind) return std::unexpected(DecodingError{DecodingProblem::unknownCase, entry.key()});
    const Payload& payload = entry.value();
    // The payload must be an object even for cases without one, so {"offline":null} fails.
    if (!payload.is_object()) return std::unexpected(DecodingError{DecodingProblem::wrongType, entry.key()});

    // Cases without a payload ignore whatever their payload object holds, so
    // {"offline":{"status":1}} reads as offline().
    WeatherError error{*kind, std::nullopt, std::nullopt};
    switch (*kind) {
        case WeatherError::Kind::serviceUnavailable:
        case WeatherError::Kind::rejected: {
            auto status = optionalStatus(payload);
            if (!status) return std::unexpected(status.error());
            // serviceUnavailable accepts a missing or null status, but rejected must have one.
            if (*kind == WeatherError::Kind::rejected && !*status)
                return std::unexpected(DecodingError{DecodingProblem::missingValue, "status"});
            error.status = *status;
            break;
        }
        case WeatherError::Kind::throttled: {
            const auto found = payload.find("retryAfter");
            // A null is treated as absent. Any number is kept as it stands, with no range check
            // here.
            if (found != payload.end() && !found->is_null()) {
                if (!found->is_number())
                    return std::unexpected(DecodingError{DecodingProblem::wrongType, "retryAfter"});
                error.retryAfter = found->get<double>();
            }
            break;
        }
        default:
            break;
    }
    return error;
}

}  // namespace varnel
