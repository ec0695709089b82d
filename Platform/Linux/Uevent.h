#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace varnel {

/// The fields of one kernel uevent datagram that the change notifiers look at. A datagram is the
/// header "ACTION@DEVPATH" followed by "KEY=VALUE" fields, each ended by a zero byte. The views
/// point into the datagram's bytes.
struct Uevent {
    std::string_view action;      ///< "add", "remove", "change", "move", "bind", …
    std::string_view devicePath;  ///< the device's path under /sys
    std::string_view subsystem;   ///< the SUBSYSTEM field; empty when the datagram has none

    bool operator==(const Uevent&) const = default;
};

/// Reads a kernel uevent datagram; nullopt when the bytes are not one (no "ACTION@DEVPATH"
/// header, or a header that is not ended by a zero byte, as in the udev daemon's own
/// "libudev" messages). A last field without its zero byte is read up to the end.
std::optional<Uevent> parseUevent(std::span<const char> datagram);

}  // namespace varnel
