/*
 * Parses a kernel uevent datagram. The header "action@devpath" runs up to the first zero byte.
 * After it come zero-separated KEY=value fields, of which only SUBSYSTEM is kept.
 */
#include "Platform/Linux/Uevent.h"

namespace varnel {

std::optional<Uevent> parseUevent(std::span<const char> datagram) {
    const std::string_view bytes(datagram.data(), datagram.size());
    const std::size_t headerEnd = bytes.find('\0');
    if (headerEnd == std::string_view::npos) return std::nullopt;
    const std::string_view header = bytes.substr(0, headerEnd);
    const std::size_t at = header.find('@');
    // Rejects a header with no "@", an empty action (at 0) or an empty device path ("add@").
    if (at == std::string_view::npos || at == 0 || at + 1 == header.size()) return std::nullopt;

    Uevent event{header.substr(0, at), header.substr(at + 1), {}};
    std::size_t position = headerEnd + 1;
    // For "add@/devices/x\0SUBSYSTEM=block", the last field has no ending zero: end becomes the
    // size, so the field is "SUBSYSTEM=block", and position moves past the size, ending the loop.
    while (position < bytes.size()) {
        std::size_t end = bytes.find('\0', position);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view field = bytes.substr(position, end - position);
        constexpr std::string_view subsystemKey = "SUBSYSTEM=";
        // A later SUBSYSTEM field replaces an earlier one.
        if (field.starts_with(subsystemKey)) event.subsystem = field.substr(subsystemKey.size());
        position = end + 1;
    }
    return event;
}

}  // namespace varnel
