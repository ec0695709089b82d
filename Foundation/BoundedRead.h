#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>

namespace varnel {

/// Everything the open file `fd` still gives, when that is at most `limit` bytes, as a `Bytes`
/// (std::string or std::vector<std::uint8_t>); nullopt on a read error or when there is more. One
/// byte beyond the limit is asked for, so that a file that grew since it was measured is seen to be
/// too large. Interrupted reads are repeated.
template <typename Bytes>
std::optional<Bytes> readAtMost(int fd, std::size_t limit) {
    Bytes bytes(limit + 1, typename Bytes::value_type{});
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + total, bytes.size() - total);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        total += static_cast<std::size_t>(count);
    }
    if (total > limit) return std::nullopt;
    bytes.resize(total);
    return bytes;
}

}  // namespace varnel
