#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel {

/// Why the energy-counter helper refused to keep the counters fresh. Stored and sent as its raw
/// text, the case's name.
enum class EnergyHelperError : std::uint8_t {
    unsupportedProtocol,  ///< the request's protocol version is not the helper's
    unsupportedSystem,    ///< the helper does not run the measurement on this system
    unavailable,          ///< the measurement tool cannot run now, or the helper is leaving
    rateLimited,          ///< the request came too soon after the session's previous message
    notConsoleUser,       ///< nobody is logged in at the console
};

inline constexpr std::array<EnergyHelperError, 5> allEnergyHelperErrors{
    EnergyHelperError::unsupportedProtocol, EnergyHelperError::unsupportedSystem,
    EnergyHelperError::unavailable, EnergyHelperError::rateLimited, EnergyHelperError::notConsoleUser};

/// The raw text: "unsupportedProtocol", "unsupportedSystem", "unavailable", "rateLimited",
/// "notConsoleUser".
std::string_view toString(EnergyHelperError error) noexcept;
/// The case whose raw text is exactly `text`, or nullopt.
std::optional<EnergyHelperError> energyHelperErrorFromString(std::string_view text) noexcept;

}  // namespace varnel
