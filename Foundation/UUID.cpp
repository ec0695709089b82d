#include "Foundation/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace varnel {

namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";
// Where the hyphens of the text form stand.
constexpr std::array<std::size_t, 4> hyphens{8, 13, 18, 23};

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Fills `bytes` from the kernel's random source. getrandom(2) with no flags blocks only until the
// pool is first initialised and returns up to 256 bytes whole unless a signal interrupts it.
void fillRandom(UUID::Bytes& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // A kernel without getrandom (before 3.17): the library's device serves instead.
            std::random_device device;
            for (std::size_t i = filled; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(device());
            return;
        }
    }
}

}  // namespace

UUID UUID::random() {
    Bytes bytes{};
    fillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx
    return UUID(bytes);
}

std::optional<UUID> UUID::fromString(std::string_view text) noexcept {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t byte = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (next < hyphens.size() && i == hyphens[next]) {
            if (text[i] != '-') return std::nullopt;
            ++next;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return UUID(bytes);
}

std::string UUID::text() const {
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hexDigits[bytes_[i] >> 4];
        text += hexDigits[bytes_[i] & 0x0F];
    }
    return text;
}

}  // namespace varnel
