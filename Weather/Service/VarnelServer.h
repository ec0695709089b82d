#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnel {

/// What the weather module knows of the maker's forecast server apart from its requests: the host a
/// configured base address yields, the token text rule and the retry delay of its error bodies.
/// Pure functions, callable from any thread.
namespace VarnelServer {

/// Whether this version offers Open-Meteo forecasts through the server.
inline constexpr bool offersOpenMeteo = true;
/// Whether this version offers online place search through the server.
inline constexpr bool offersOnlineSearch = false;

/// The longest token text accepted, in UTF-8 bytes.
inline constexpr std::size_t maximumTokenLength = 1024;
/// The longest error body read for a retry delay, in bytes.
inline constexpr std::size_t maximumErrorBodySize = 4096;
/// The longest retry delay an error body may name, in seconds.
inline constexpr double maximumRetryAfter = 86400;

/// The host to contact for the base address `baseURL`, split by libcurl without resolving
/// anything; none unless the scheme is written "https" exactly, a host is present, there is no
/// user, password, port or query, and the path is empty or "/". The fragment is not examined.
std::optional<std::string> host(std::string_view baseURL);

/// Whether `token` may be sent to or accepted from the server: 1 to 1,024 bytes (tested first,
/// before any character), each an ASCII letter or digit, "-", "_" or ".". Nothing else can reach a
/// header line, so a valid token cannot inject one.
bool isValidToken(std::string_view token) noexcept;

/// The JSON form of the server's error body: one optional member "retryAfter", a number of
/// seconds; other members are ignored.
struct ErrorBody {
    std::optional<double> retryAfter;
};

/// The retry delay named by a failed answer's body: none when the body is longer than 4,096 bytes
/// (not parsed then), is not a JSON object, names "retryAfter" as anything but a number, omits it
/// or names null, or when the value is not within 0 to 86,400 seconds.
std::optional<double> retryAfter(std::span<const std::uint8_t> errorBody);
std::optional<double> retryAfter(std::string_view errorBody);

}  // namespace VarnelServer

/// What the application hands the weather service about the forecast server. An immutable value:
/// copies share the same operations. The five operations run on the main thread only.
struct WeatherServerAccess {
    /// The server's base address; only its host is used.
    std::string baseURL;
    /// The current forecast-server token, or none.
    std::function<std::optional<std::string>()> weatherToken;
    /// The current place-search token, or none.
    std::function<std::optional<std::string>()> searchToken;
    /// Receives a renewed forecast-server token that the server returned.
    std::function<void(const std::string&)> weatherTokenRenewed;
    /// Told that the server refused the forecast-server token, with the status (401, 402 or 403).
    std::function<void(int)> weatherTokenRefused;
    /// Told that the server refused the place-search token, with the status (401 or 403).
    std::function<void(int)> searchTokenRefused;
    /// Whether Open-Meteo through the server is offered at all.
    bool offersOpenMeteo = false;

    /// `VarnelServer::host` of `baseURL`.
    std::optional<std::string> host() const { return VarnelServer::host(baseURL); }
};

/// Why the weather service shows MET Norway in place of Open-Meteo through the forecast server.
enum class OpenMeteoFallback : std::uint8_t {
    /// The server cannot be used for now although a usable token exists.
    serverUnavailable,
    /// Open-Meteo is chosen but not offered by this version.
    notOffered,
};

/// The notice text, localised through the weather texts (the English text is the key).
std::string message(OpenMeteoFallback fallback);
/// The title of the notice's button; none for every case.
std::optional<std::string> actionTitle(OpenMeteoFallback fallback);

}  // namespace varnel

template <>
struct std::hash<varnel::OpenMeteoFallback> {
    std::size_t operator()(varnel::OpenMeteoFallback fallback) const noexcept {
        return static_cast<std::size_t>(fallback);
    }
};
