#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/MessageDecodingError.h"

namespace varnel {

/// The typed tree that one message between the application and a helper carries: a dictionary
/// (string keys in written order), an array, a string, an unsigned or signed 64-bit integer, a
/// double or a boolean. It keeps what JSON would lose: NaN and ±∞, the integer/float distinction,
/// and a key written twice, which decoding refuses.
///
/// Bytes, little-endian: one tag byte, then the value.
///   'D'  u32 count, then per entry: u32 key length, the UTF-8 key, the value
///   'A'  u32 count, then the values
///   'S'  u32 length, the UTF-8 text
///   'U'  u64        'I'  i64        'F'  IEEE 754 binary64        'B'  one byte, 0 or 1
///
/// A tree that `decode` accepts keeps these limits: depth at most 8 (the root is at depth 1, so
/// eight nested arrays with a value in the innermost are one too deep), at most 1,024 nodes (every
/// value counts, containers included; keys do not), keys of at most 64 bytes and strings of at
/// most 4,096, all valid UTF-8 without NUL, and no key twice in one dictionary. Encoding writes any
/// tree; `limitProblem` says whether the receiving side would refuse it.
///
/// Equality is that of the bytes: doubles compare by bit pattern (NaN equals the same NaN, −0 is
/// not +0). A plain value; any thread.
class MessageTree {
public:
    struct Entry;
    using Dictionary = std::vector<Entry>;
    using Array = std::vector<MessageTree>;
    using Value = std::variant<Dictionary, Array, std::string, std::uint64_t, std::int64_t, double, bool>;

    static constexpr std::size_t maximumDepth = 8;
    static constexpr std::size_t maximumNodes = 1024;
    static constexpr std::size_t maximumKeyBytes = 64;
    static constexpr std::size_t maximumStringBytes = 4096;

    /// An empty dictionary.
    MessageTree();

    static MessageTree dictionary(Dictionary entries);
    static MessageTree array(Array elements);
    static MessageTree string(std::string text);
    static MessageTree unsignedInteger(std::uint64_t number);
    static MessageTree signedInteger(std::int64_t number);
    static MessageTree floatingPoint(double number);
    static MessageTree boolean(bool value);

    /// This dictionary with `value` appended under `key`, for building a message from its parts
    /// without copying them: MessageTree().appending("kind", …).appending("rpm", …).
    /// Precondition: this is a dictionary.
    MessageTree&& appending(std::string key, MessageTree value) &&;

    const Value& value() const noexcept { return value_; }
    const Dictionary* asDictionary() const noexcept { return std::get_if<Dictionary>(&value_); }
    const Array* asArray() const noexcept { return std::get_if<Array>(&value_); }
    const std::string* asString() const noexcept { return std::get_if<std::string>(&value_); }
    const std::uint64_t* asUnsignedInteger() const noexcept { return std::get_if<std::uint64_t>(&value_); }
    const std::int64_t* asSignedInteger() const noexcept { return std::get_if<std::int64_t>(&value_); }
    const double* asFloatingPoint() const noexcept { return std::get_if<double>(&value_); }
    const bool* asBoolean() const noexcept { return std::get_if<bool>(&value_); }

    /// The value's type in words ("a dictionary", "an unsigned integer" …), for error descriptions.
    std::string_view typeName() const noexcept;

    /// Appends the tree's bytes to `into`.
    void encode(std::vector<std::uint8_t>& into) const;
    std::vector<std::uint8_t> encoded() const;
    /// The number of bytes `encode` appends.
    std::size_t encodedSize() const noexcept;

    /// The one tree that all of `bytes` hold. Refuses (data corrupted, at the path where it was
    /// found), without allocating from a count it has not checked: an unknown tag, a boolean byte
    /// other than 0 or 1, bytes that end inside a value, bytes after the tree, a count larger than
    /// the bytes left, and any tree beyond the limits above.
    static std::expected<MessageTree, MessageDecodingError> decode(std::span<const std::uint8_t> bytes);

    /// What `decode` would refuse in this tree's bytes, or nullopt when it keeps every limit.
    std::optional<MessageDecodingError> limitProblem() const;

    friend bool operator==(const MessageTree& a, const MessageTree& b) noexcept;

private:
    // Defined where Entry is complete.
    explicit MessageTree(Value value);
    Value value_;
};

struct MessageTree::Entry {
    std::string key;
    MessageTree value;

    friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace varnel
