#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace varnel {

/// What the application and the fan-control helper both compile in. Messages travel as frames of
/// a MessageTree over the helper's local socket (Foundation/MessageFrames.h).
namespace FanHelperProtocol {

/// The version every request carries and the hello reply reports.
inline constexpr std::uint32_t version = 2;
/// The helper's service: the name of its socket, the identity the application requires of the
/// helper's executable, and the tag of the helper's log.
inline constexpr std::string_view serviceName = "com.ostrand.VarnelZuvuz.helper";
/// The identity the helper requires of its peer.
inline constexpr std::string_view appSigningIdentifier = "com.ostrand.VarnelZuvuz";
/// How long the helper's lease lasts, in seconds.
inline constexpr std::uint8_t leaseSeconds = 30;
/// The processor brand strings on which fan control is offered.
inline constexpr std::array<std::string_view, 1> verifiedChips{"Apple M5 Max"};

}  // namespace FanHelperProtocol

}  // namespace varnel
