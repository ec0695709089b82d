#pragma once

#include <cstdint>
#include <string_view>

namespace varnel {

/// What the application and the energy-counter helper both compile in. Messages travel as frames
/// of a MessageTree over the helper's local socket (Foundation/MessageFrames.h).
namespace EnergyHelperProtocol {

/// The version every request carries and the ok reply reports.
inline constexpr std::uint32_t version = 1;
/// The helper's service: the name of its socket, the identity the application requires of the
/// helper's executable, and the tag of the helper's log.
inline constexpr std::string_view serviceName = "com.ostrand.VarnelZuvuz.energy";
/// The identity the helper requires of its peer.
inline constexpr std::string_view appSigningIdentifier = "com.ostrand.VarnelZuvuz";
/// How long the helper's lease lasts, in seconds.
inline constexpr std::uint8_t leaseSeconds = 30;

}  // namespace EnergyHelperProtocol

}  // namespace varnel
