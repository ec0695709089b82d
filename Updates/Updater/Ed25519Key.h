#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace varnel {

/// The bytes that `text` encodes in standard base64 (padding required, no white space), or none
/// when it is not exactly that.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

/// An Ed25519 public key, which checks signatures made by its private key (pure Ed25519: the
/// signature covers the message itself, not a digest of it).
class Ed25519Key {
public:
    static constexpr std::size_t keySize = 32;
    static constexpr std::size_t signatureSize = 64;

    /// The key whose 32 raw bytes `text` encodes in base64, or none.
    static std::optional<Ed25519Key> fromBase64(std::string_view text);
    explicit Ed25519Key(const std::array<std::uint8_t, keySize>& bytes) : bytes_(bytes) {}

    /// Whether `signature` is this key's signature of `message`. A signature of another size never is.
    bool verifies(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) const;

private:
    std::array<std::uint8_t, keySize> bytes_;
};

}  // namespace varnel
