/*
 * Decodes standard Base64 strictly and checks Ed25519 signatures with OpenSSL. fromBase64 turns
 * Base64 text into an Ed25519Key only when it decodes to exactly keySize bytes. verifies builds an
 * OpenSSL key from the stored bytes on every call and runs a one-shot verification over the whole
 * message.
 */
#include "Updates/Updater/Ed25519Key.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace varnel {

namespace {

// Standard alphabet only: '-', '_', '=' and whitespace all map to -1.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    // Text whose length is not a multiple of four fails, so unpadded text is rejected; empty text
    // decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const bool padded = last && j >= 4 - padding;
            const int value = padded ? (text[i + j] == '=' ? 0 : -1) : base64Value(text[i + j]);
            if (value < 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // For example, "TWE=" has padding 1, so its group yields two bytes, 77 and 97, and its low
        // 8 bits are zero.
        const std::size_t count = last ? 3 - padding : 3;
        // The bits a padded group leaves over must be zero: one text per byte string.
        if (last && padding > 0 && (group & ((1u << (8 * padding)) - 1)) != 0) return std::nullopt;
        for (std::size_t j = 0; j < count; ++j)
            bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * j)));
    }
    return bytes;
}

std::optional<Ed25519Key> Ed25519Key::fromBase64(std::string_view text) {
    const auto bytes = decodeBase64(text);
    // Any length other than keySize fails, even for valid Base64.
    if (!bytes || bytes->size() != keySize) return std::nullopt;
    std::array<std::uint8_t, keySize> key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return Ed25519Key(key);
}

bool Ed25519Key::verifies(std::span<const std::uint8_t> message,
                          std::span<const std::uint8_t> signature) const {
    // A signature of the wrong length is rejected before OpenSSL is called.
    if (signature.size() != signatureSize) return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes_.data(), bytes_.size()), &EVP_PKEY_free);
    if (!key) return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no digest, so it is initialised with null digest arguments and checked with
    // the one-shot EVP_DigestVerify.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a result of exactly 1 counts. A bad signature (0) and errors (negative) both give
    // false.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

}  // namespace varnel
