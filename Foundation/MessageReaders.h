#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"

// Typed reads of a decoded message tree, for the decoders of message types. Each reader views a
// dictionary or an array of a tree that outlives it, together with the coding path that leads
// there, so that every failure names where it happened. A field takes one type of value only:
// an unsigned integer field a `U` within its range (256 is no 8-bit index, `I`(−1) no index at
// all), a float field an `F`, a text field an `S`.

namespace varnel {

class MessageArrayReader;

class MessageDictionaryReader {
public:
    /// `tree` read as a dictionary found at `path`; a type mismatch when it is something else.
    static std::expected<MessageDictionaryReader, MessageDecodingError> of(const MessageTree& tree,
                                                                           MessageCodingPath path = {});

    const MessageTree::Dictionary& entries() const noexcept { return *entries_; }
    const MessageCodingPath& codingPath() const noexcept { return path_; }

    /// The value under `key`, or null.
    const MessageTree* find(std::string_view key) const noexcept;
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    /// Whether the keys present are exactly `keys` (which are distinct), in any order: a missing
    /// key and an extra key both make it false.
    bool hasExactlyKeys(std::initializer_list<std::string_view> keys) const noexcept;
    /// The strict keyed form: nothing when the keys present are exactly `keys`, else data
    /// corrupted at this dictionary, "unexpected keys".
    std::expected<void, MessageDecodingError> requireExactlyKeys(
        std::initializer_list<std::string_view> keys) const;
    /// The plain enumeration form: the index in `cases` of the one case name among the keys, keys
    /// that name no case not considered; with none or several, a type mismatch at this
    /// dictionary, "Invalid number of keys found, expected one.".
    std::expected<std::size_t, MessageDecodingError> enumerationCase(
        std::span<const std::string_view> cases) const;

    /// The `U` under `key` as a T; a key not found, a type mismatch, or data corrupted when the
    /// number is above T's range.
    template <std::unsigned_integral T>
    std::expected<T, MessageDecodingError> unsignedInteger(std::string_view key) const {
        auto number = unsignedInteger(key, std::numeric_limits<T>::max(), std::numeric_limits<T>::digits);
        if (!number) return std::unexpected(std::move(number.error()));
        return static_cast<T>(*number);
    }
    /// The `F` under `key` rounded to the nearest 32-bit float. NaN and ±∞ read as themselves; a
    /// finite number that rounds to infinity is data corrupted.
    std::expected<float, MessageDecodingError> float32(std::string_view key) const;
    std::expected<std::string, MessageDecodingError> string(std::string_view key) const;
    /// The index in `names` of the `S` under `key` (compared exactly); data corrupted when it is
    /// none of them.
    std::expected<std::size_t, MessageDecodingError> stringCase(
        std::string_view key, std::span<const std::string_view> names) const;
    std::expected<MessageDictionaryReader, MessageDecodingError> dictionary(std::string_view key) const;
    std::expected<MessageArrayReader, MessageDecodingError> array(std::string_view key) const;

    /// Errors found in this dictionary as a whole, at its own path.
    MessageDecodingError dataCorrupted(std::string description) const;
    MessageDecodingError typeMismatch(std::string description) const;
    /// Data corrupted at the value under `key`, for a value of the right type that the reader
    /// does not allow.
    MessageDecodingError dataCorrupted(std::string_view key, std::string description) const;

private:
    MessageDictionaryReader(const MessageTree::Dictionary& entries, MessageCodingPath path)
        : entries_(&entries), path_(std::move(path)) {}
    std::expected<const MessageTree*, MessageDecodingError> value(std::string_view key) const;
    std::expected<std::uint64_t, MessageDecodingError> unsignedInteger(std::string_view key,
                                                                       std::uint64_t maximum, int bits) const;
    MessageCodingPath pathTo(std::string_view key) const;

    const MessageTree::Dictionary* entries_;
    MessageCodingPath path_;
};

class MessageArrayReader {
public:
    /// `tree` read as an array found at `path`; a type mismatch when it is something else.
    static std::expected<MessageArrayReader, MessageDecodingError> of(const MessageTree& tree,
                                                                      MessageCodingPath path = {});

    std::size_t size() const noexcept { return elements_->size(); }
    const MessageCodingPath& codingPath() const noexcept { return path_; }
    const MessageTree& operator[](std::size_t index) const noexcept { return (*elements_)[index]; }

    /// Element `index` (below size()) read as a dictionary.
    std::expected<MessageDictionaryReader, MessageDecodingError> dictionary(std::size_t index) const;

    /// An error found in this array as a whole, at its own path.
    MessageDecodingError dataCorrupted(std::string description) const;

private:
    MessageArrayReader(const MessageTree::Array& elements, MessageCodingPath path)
        : elements_(&elements), path_(std::move(path)) {}

    const MessageTree::Array* elements_;
    MessageCodingPath path_;
};

}  // namespace varnel
