#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// The DNS messages of the public-address lookup (RFC 1035 §4): builds one query and reads the one
/// address a response carries. Every read is bounded: at most `maximumResponseSize` bytes, 16
/// answer records, 8 compression jumps and 255 bytes of labels per name, and every offset is
/// compared with the message's length before it is read. Pure functions, safe from any thread.
namespace DNSMessage {

/// A record type (16-bit raw value).
enum class RecordType : std::uint16_t { a = 1, txt = 16, aaaa = 28 };

/// A record class (16-bit raw value).
enum class RecordClass : std::uint16_t { internet = 1, chaos = 3 };

/// One question: a domain name (one trailing dot allowed), a type and a class.
struct Question {
    std::string name;
    RecordType type = RecordType::a;
    RecordClass recordClass = RecordClass::internet;

    friend bool operator==(const Question&, const Question&) = default;
};

/// Longer responses are refused (the classic UDP limit; the query asks for no extension).
inline constexpr std::size_t maximumResponseSize = 512;

/// Why a response gave no address. Cases in this order; `code` is meaningful for `serverError`
/// only (the response code, 1 to 15) and 0 otherwise.
struct ParseError {
    enum class Kind : std::uint8_t {
        serverError,       ///< the 4-bit response code is not 0
        tooShort,          ///< fewer than 12 bytes
        tooLong,           ///< more than 512 bytes
        wrongID,           ///< the id differs from the query's
        notAResponse,      ///< the response bit is clear or the operation code is not 0
        truncated,         ///< the truncation bit is set
        questionMismatch,  ///< the question section does not repeat the question asked
        malformed,         ///< an answer record runs past the end or its name cannot be read
        noAddress,         ///< no answer record yields a usable address
    };

    Kind kind = Kind::noAddress;
    std::uint8_t code = 0;

    static constexpr ParseError serverError(std::uint8_t responseCode) noexcept {
        return {Kind::serverError, responseCode};
    }
    static constexpr ParseError of(Kind kind) noexcept { return {kind, 0}; }

    friend bool operator==(const ParseError&, const ParseError&) = default;
};

/// A name read out of a message: its labels joined with "." (empty for the root) and the offset
/// just after the name where it was found (after its first compression pointer when it has one).
struct ReadName {
    std::string text;
    std::size_t end = 0;

    friend bool operator==(const ReadName&, const ReadName&) = default;
};

/// The wire form of `name`: each label as its length byte and its bytes, then a zero byte.
/// One trailing "." is dropped first; nothing when the name is empty, has an empty label (two
/// dots in a row, a leading dot, or two trailing dots), a label of more than 63 bytes or with a
/// byte other than an ASCII letter, digit, "_" or "-", or labels of more than 254 bytes in all.
/// Letter case is kept.
std::optional<std::vector<std::uint8_t>> encodeName(std::string_view name);

/// The bytes of a standard query with recursion desired (flags 0x0100) for `question` under
/// `id`, all integers big-endian; nothing when the name cannot be encoded.
std::optional<std::vector<std::uint8_t>> query(std::uint16_t id, const Question& question);

/// Reads the name that starts at `offset` of `message`, following compression pointers. A
/// pointer must point before its own offset (only backward jumps, so no loop) and at most 8 are
/// followed; label lengths above 63 that are not pointers, labels past the end and more than 255
/// bytes of labels fail. Label bytes are decoded as UTF-8, ill-formed sequences replaced.
std::optional<ReadName> readName(std::span<const std::uint8_t> message, std::size_t offset);

/// The address a response to the query `id`/`question` carries, in the system's standard
/// notation. Checks, in this order: size (tooLong, tooShort), id, response bit and operation
/// code, truncation, response code, the question section (exactly one question whose name
/// equals the asked one without regard to ASCII letter case and to one trailing dot, with the
/// asked type and class); then at most the first 16 answer records, skipping those of another
/// type or class and those whose data give no public address (see `isPublicAddress`):
/// - `a`: exactly 4 bytes, written in dotted decimal;
/// - `aaaa`: exactly 16 bytes, written in the system's IPv6 notation;
/// - `txt`: the record's first character string only, which must be exactly an IPv4 (tried
///   first) or IPv6 address text, written back in the standard notation of its family.
std::expected<std::string, ParseError> address(std::span<const std::uint8_t> response, std::uint16_t id,
                                               const Question& question);

/// `text` in the system's standard notation when it is exactly an IPv4 or IPv6 address text (no
/// surrounding spaces, no zero byte, no scope), else nothing. Applies no public-address test.
std::optional<std::string> validatedAddress(std::string_view text);

/// Whether an address may be someone's public address. IPv4 a.b.c.d is not when a is 0, 10 or
/// 127 or at least 224, in 172.16/12, 169.254/16, 100.64/10 (shared), 192.168/16, 198.18/15
/// (benchmarking) or 192.0.0/24. IPv6 is not when unique-local (FC/FD), multicast (FF),
/// link-local (FE80::/10) or when its first 15 bytes are zero (unspecified, loopback); an
/// IPv4-mapped address (::FFFF:0:0/96) is public exactly when its IPv4 address is. Documentation
/// ranges count as public.
bool isPublicAddress(const std::array<std::uint8_t, 4>& ipv4) noexcept;
bool isPublicAddress(const std::array<std::uint8_t, 16>& ipv6) noexcept;

}  // namespace DNSMessage

}  // namespace varnel
