#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varnel {

/// One step of the way from a message's root to a value: a dictionary key, or an array index
/// counted from 0.
using MessageCodingKey = std::variant<std::string, std::size_t>;

/// The way from a message's root to a value; empty for the root itself.
using MessageCodingPath = std::vector<MessageCodingKey>;

/// The path as text, keys joined by "." and indices in brackets ("command.mode.points[6]"); the
/// root is "".
std::string toString(const MessageCodingPath& path);

/// Why a message could not be decoded: the bytes of a message tree, or a typed value read from
/// one. The descriptions that a protocol fixes ("unexpected keys", "too many points", "Invalid
/// number of keys found, expected one.") are carried byte for byte; the others are this
/// project's own wording and not meant for matching.
struct MessageDecodingError {
    enum class Kind : std::uint8_t {
        dataCorrupted,  ///< the bytes or the values are not what the reader allows
        typeMismatch,   ///< a value of another type than the one read
        keyNotFound,    ///< a key the reader needs is absent
    };

    Kind kind = Kind::dataCorrupted;
    /// The path of the object or value being decoded when the failure was found.
    MessageCodingPath codingPath;
    std::string description;

    friend bool operator==(const MessageDecodingError&, const MessageDecodingError&) = default;
};

std::string_view toString(MessageDecodingError::Kind kind) noexcept;

}  // namespace varnel
