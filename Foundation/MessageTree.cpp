/*
 * Encodes a MessageTree into tagged little-endian bytes and decodes such bytes back, refusing
 * input that breaks the size, depth, node, key and text limits. TreeDecoder reads recursively
 * through a byte span, and `walk` checks a tree already in memory. Both report through a
 * LimitKeeper, which counts nodes and keeps the path of keys and indices for error messages.
 * KeySet catches keys repeated within one dictionary. `encodedSize` mirrors `encode` byte for
 * byte, so `encoded` can reserve the exact amount before writing.
 */
#include "Foundation/MessageTree.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <utility>

#include "Foundation/UTF8.h"

namespace varnel {

namespace {

enum Tag : std::uint8_t {
    tagDictionary = 'D',
    tagArray = 'A',
    tagString = 'S',
    tagUnsigned = 'U',
    tagSigned = 'I',
    tagFloat = 'F',
    tagBoolean = 'B',
};

// The least bytes one dictionary entry takes (key length and the value's tag), and one element.
constexpr std::size_t smallestEntryBytes = 5;

// Writes the least significant byte first, so 0x01020304 becomes 04 03 02 01; readU32 undoes this.
void appendU32(std::vector<std::uint8_t>& into, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        into.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendU64(std::vector<std::uint8_t>& into, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8)
        into.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length is cast to 32 bits before the bytes are copied, and this same layout serves both keys
// and strings.
void appendText(std::vector<std::uint8_t>& into, std::string_view text) {
    appendU32(into, static_cast<std::uint32_t>(text.size()));
    into.insert(into.end(), text.begin(), text.end());
}

/// Why `text` is no text of a message (ill-formed UTF-8 after the Unicode standard's table 3-7:
/// no overlong forms, no surrogates, nothing above U+10FFFF; or a NUL), or null when it is one.
const char* textProblem(std::string_view text) noexcept {
    // Reinterprets the bytes as unsigned so that the comparison with 0x80 and the sequence
    // decoding see values 0 to 255.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == 0) return "text holds NUL";
        // ASCII takes the fast path; any other lead byte is handed to utf8SequenceLength, and a
        // negative result is taken as ill-formed.
        const std::ptrdiff_t length = bytes[i] < 0x80 ? 1 : utf8SequenceLength(bytes.subspan(i));
        if (length < 0) return "text is not valid UTF-8";
        i += static_cast<std::size_t>(length);
    }
    return nullptr;
}

/// The keys of one dictionary seen so far, as views into storage that outlives the check (the
/// decoded bytes, or the tree being walked): a linear scan while few, hashed beyond.
class KeySet {
public:
    // The set switches to hashing when more keys are announced than `few` can hold, so the linear
    // array never overflows. This rests on the caller inserting no more keys than the `count` it
    // passed in.
    explicit KeySet(std::size_t count) {
        if (count > few.size()) hashed_.emplace();
    }

    /// False when `key` was inserted before.
    bool insert(std::string_view key) {
        // `insert(...).second` is false when the key is already present, which matches the meaning
        // of this function's result.
        if (hashed_) return hashed_->insert(key).second;
        for (std::size_t i = 0; i < count_; ++i) {
            if (few[i] == key) return false;
        }
        few[count_++] = key;
        return true;
    }

private:
    std::array<std::string_view, 16> few{};
    std::size_t count_ = 0;
    std::optional<std::unordered_set<std::string_view>> hashed_;
};

/// The limits both decoding and `limitProblem` keep, with the path to the node being looked at.
/// The path holds views only; it becomes a MessageCodingPath when an error is made.
class LimitKeeper {
public:
    /// Counts a node entered at `depth` (the root is 1); an error when it breaks a limit.
    std::optional<MessageDecodingError> enter(std::size_t depth) {
        // Depth is checked before the node is counted, so a node that is too deep does not use up
        // the node budget.
        if (depth > MessageTree::maximumDepth) return error("nested deeper than 8");
        if (++nodes_ > MessageTree::maximumNodes) return error("more than 1024 nodes");
        return std::nullopt;
    }

    /// An error when `count` more children cannot fit within the node limit.
    std::optional<MessageDecodingError> reserve(std::size_t count) const {
        // Once `enter` has succeeded, `nodes_` is at most maximumNodes, so this subtraction cannot
        // wrap. Example: a root dictionary has already counted itself (nodes_ = 1), so 1,024
        // entries give 1024 > 1023 and are refused before any of them is read.
        if (count > MessageTree::maximumNodes - nodes_) return error("more than 1024 nodes");
        return std::nullopt;
    }

    std::optional<MessageDecodingError> checkKey(std::string_view key, KeySet& seen) const {
        if (key.size() > MessageTree::maximumKeyBytes) return error("key longer than 64 bytes");
        if (const char* problem = textProblem(key)) return error(problem);
        // The key is copied into the message because the view may not outlive the error.
        if (!seen.insert(key)) return error("key \"" + std::string(key) + "\" given twice");
        return std::nullopt;
    }

    std::optional<MessageDecodingError> checkString(std::string_view text) const {
        // Repeats the length check done before reading, because `walk` reaches this point without
        // it.
        if (text.size() > MessageTree::maximumStringBytes) return error("string longer than 4096 bytes");
        if (const char* problem = textProblem(text)) return error(problem);
        return std::nullopt;
    }

    // Each push is matched by a `pop` in the caller around one child, so `depth_` tracks the
    // current node's distance from the root.
    void pushKey(std::string_view key) { path_[depth_++] = Step{key, 0, false}; }
    void pushIndex(std::size_t index) { path_[depth_++] = Step{{}, index, true}; }
    void pop() { --depth_; }

    // Steps hold only views, so keys are copied into owned strings here while the bytes or the
    // tree they point into are still alive.
    MessageDecodingError error(std::string description) const {
        MessageDecodingError made{MessageDecodingError::Kind::dataCorrupted, {}, std::move(description)};
        made.codingPath.reserve(depth_);
        for (std::size_t i = 0; i < depth_; ++i) {
            if (path_[i].isIndex)
                made.codingPath.emplace_back(path_[i].index);
            else
                made.codingPath.emplace_back(std::string(path_[i].key));
        }
        return made;
    }

private:
    struct Step {
        std::string_view key;
        std::size_t index = 0;
        bool isIndex = false;
    };
    // A node at the greatest depth allowed pushes the last step; its children fail on entering.
    std::array<Step, MessageTree::maximumDepth> path_{};
    std::size_t depth_ = 0;
    std::size_t nodes_ = 0;
};

class TreeDecoder {
public:
    explicit TreeDecoder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::expected<MessageTree, MessageDecodingError> tree(std::size_t depth) {
        // Entering is counted before the tag is read, so even a truncated node counts against the
        // limits and the error carries the correct path.
        if (auto problem = limits_.enter(depth)) return std::unexpected(std::move(*problem));
        if (left() < 1) return std::unexpected(ended());
        const std::uint8_t tag = bytes_[offset_++];
        switch (tag) {
            case tagDictionary:
                return dictionary(depth);
            case tagArray:
                return array(depth);
            case tagString: {
                std::uint32_t length = 0;
                if (!readU32(length)) return std::unexpected(ended());
                // The limit is checked before the bytes left, so an oversized length is reported
                // as too long rather than as truncated input.
                if (length > MessageTree::maximumStringBytes)
                    return std::unexpected(limits_.error("string longer than 4096 bytes"));
                if (length > left()) return std::unexpected(ended());
                // The view points into the caller's bytes; it is copied into an owned string only
                // after validation succeeds.
                const std::string_view text = readText(length);
                if (auto problem = limits_.checkString(text)) return std::unexpected(std::move(*problem));
                return MessageTree::string(std::string(text));
            }
            case tagUnsigned:
            case tagSigned:
            case tagFloat: {
                std::uint64_t bits = 0;
                if (!readU64(bits)) return std::unexpected(ended());
                if (tag == tagUnsigned) return MessageTree::unsignedInteger(bits);
                // The same eight bytes serve all three number types. A signed value is the
                // two's-complement reinterpretation of the unsigned bits, and a double is the IEEE
                // 754 bit pattern.
                if (tag == tagSigned) return MessageTree::signedInteger(static_cast<std::int64_t>(bits));
                return MessageTree::floatingPoint(std::bit_cast<double>(bits));
            }
            case tagBoolean: {
                if (left() < 1) return std::unexpected(ended());
                const std::uint8_t byte = bytes_[offset_++];
                if (byte > 1) return std::unexpected(limits_.error("boolean byte other than 0 or 1"));
                return MessageTree::boolean(byte == 1);
            }
            default: {
                char text[32];
                // Formats the unknown tag as two hex digits; for example, byte 0x7A gives "unknown
                // tag 0x7A".
                std::snprintf(text, sizeof text, "unknown tag 0x%02X", tag);
                return std::unexpected(limits_.error(text));
            }
        }
    }

    bool atEnd() const noexcept { return offset_ == bytes_.size(); }
    MessageDecodingError error(std::string description) const {
        return limits_.error(std::move(description));
    }

private:
    std::expected<MessageTree, MessageDecodingError> dictionary(std::size_t depth) {
        std::uint32_t count = 0;
        if (!readU32(count)) return std::unexpected(ended());
        // Each entry needs at least four bytes of key length and a one-byte tag, so 12 bytes left
        // allow at most 2 entries. This bounds `count` before `reserve` allocates from it.
        if (count > left() / smallestEntryBytes)
            return std::unexpected(limits_.error("count larger than the bytes left"));
        if (auto problem = limits_.reserve(count)) return std::unexpected(std::move(*problem));
        MessageTree::Dictionary entries;
        entries.reserve(count);
        // The keys are views into `bytes_`, which outlives this dictionary's loop, so the set may
        // hold them without copying.
        KeySet seen(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t length = 0;
            if (!readU32(length)) return std::unexpected(ended());
            // The key length is also checked before the bytes left, for the same reason as with
            // strings.
            if (length > MessageTree::maximumKeyBytes)
                return std::unexpected(limits_.error("key longer than 64 bytes"));
            if (length > left()) return std::unexpected(ended());
            const std::string_view key = readText(length);
            if (auto problem = limits_.checkKey(key, seen)) return std::unexpected(std::move(*problem));
            limits_.pushKey(key);
            // The child's error already holds the full path. Popping before checking the result
            // keeps the path balanced either way.
            auto value = tree(depth + 1);
            limits_.pop();
            if (!value) return std::unexpected(std::move(value.error()));
            entries.push_back({std::string(key), std::move(*value)});
        }
        return MessageTree::dictionary(std::move(entries));
    }

    std::expected<MessageTree, MessageDecodingError> array(std::size_t depth) {
        std::uint32_t count = 0;
        if (!readU32(count)) return std::unexpected(ended());
        // Every element needs at least its tag byte, so a count above the bytes left cannot be
        // satisfied and is refused before `reserve` allocates.
        if (count > left()) return std::unexpected(limits_.error("count larger than the bytes left"));
        if (auto problem = limits_.reserve(count)) return std::unexpected(std::move(*problem));
        MessageTree::Array elements;
        elements.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            limits_.pushIndex(i);
            auto value = tree(depth + 1);
            limits_.pop();
            if (!value) return std::unexpected(std::move(value.error()));
            elements.push_back(std::move(*value));
        }
        return MessageTree::array(std::move(elements));
    }

    std::size_t left() const noexcept { return bytes_.size() - offset_; }

    MessageDecodingError ended() const { return limits_.error("the bytes end inside a value"); }

    bool readU32(std::uint32_t& value) {
        if (left() < 4) return false;
        value = 0;
        // Builds the value from the highest-addressed byte down, so the bytes 01 00 00 00 read as
        // 1. On failure neither `value` nor `offset_` changes.
        for (int i = 3; i >= 0; --i)
            value = value << 8 | bytes_[offset_ + static_cast<std::size_t>(i)];
        offset_ += 4;
        return true;
    }

    bool readU64(std::uint64_t& value) {
        if (left() < 8) return false;
        value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | bytes_[offset_ + static_cast<std::size_t>(i)];
        offset_ += 8;
        return true;
    }

    // The caller must already have checked that `length` is at most `left()`. The view is valid as
    // long as the caller's span is.
    std::string_view readText(std::size_t length) {
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + offset_), length);
        offset_ += length;
        return text;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    LimitKeeper limits_;
};

// Applies the decoder's limits to a tree in memory, using the same order of `enter`, `reserve`,
// key checks and path pushes, so it gives the same errors and paths that `decode` would give for
// this tree's bytes. Numbers and booleans need nothing beyond `enter`.
std::optional<MessageDecodingError> walk(const MessageTree& tree, std::size_t depth, LimitKeeper& limits) {
    if (auto problem = limits.enter(depth)) return problem;
    if (const auto* entries = tree.asDictionary()) {
        if (auto problem = limits.reserve(entries->size())) return problem;
        KeySet seen(entries->size());
        for (const auto& entry : *entries) {
            if (auto problem = limits.checkKey(entry.key, seen)) return problem;
            limits.pushKey(entry.key);
            auto problem = walk(entry.value, depth + 1, limits);
            limits.pop();
            if (problem) return problem;
        }
    } else if (const auto* elements = tree.asArray()) {
        if (auto problem = limits.reserve(elements->size())) return problem;
        for (std::size_t i = 0; i < elements->size(); ++i) {
            limits.pushIndex(i);
            auto problem = walk((*elements)[i], depth + 1, limits);
            limits.pop();
            if (problem) return problem;
        }
    } else if (const auto* text = tree.asString()) {
        return limits.checkString(*text);
    }
    return std::nullopt;
}

}  // namespace

// Defaults to an empty dictionary, so `MessageTree().appending(...)` works without any other
// setup.
MessageTree::MessageTree() : value_(Dictionary{}) {}
MessageTree::MessageTree(Value value) : value_(std::move(value)) {}

MessageTree MessageTree::dictionary(Dictionary entries) { return MessageTree(Value(std::move(entries))); }
MessageTree MessageTree::array(Array elements) { return MessageTree(Value(std::move(elements))); }
MessageTree MessageTree::string(std::string text) { return MessageTree(Value(std::move(text))); }
MessageTree MessageTree::unsignedInteger(std::uint64_t number) {
    // `in_place_type` names the alternative explicitly, so the number cannot turn into another
    // arithmetic alternative of the variant by conversion.
    return MessageTree(Value(std::in_place_type<std::uint64_t>, number));
}
MessageTree MessageTree::signedInteger(std::int64_t number) {
    return MessageTree(Value(std::in_place_type<std::int64_t>, number));
}
MessageTree MessageTree::floatingPoint(double number) {
    return MessageTree(Value(std::in_place_type<double>, number));
}
MessageTree MessageTree::boolean(bool value) { return MessageTree(Value(std::in_place_type<bool>, value)); }

MessageTree&& MessageTree::appending(std::string key, MessageTree value) && {
    // In builds without assertions, a tree that is not a dictionary is returned unchanged and
    // `value` is dropped.
    auto* entries = std::get_if<Dictionary>(&value_);
    assert(entries != nullptr);
    if (entries != nullptr) entries->push_back({std::move(key), std::move(value)});
    return std::move(*this);
}

std::string_view MessageTree::typeName() const noexcept {
    // The order follows the alternatives of `Value`, so `index()` picks the matching phrase;
    // adding or reordering alternatives needs the same change here.
    static constexpr std::array<std::string_view, 7> names{
        "a dictionary",     "an array", "a string", "an unsigned integer",
        "a signed integer", "a double", "a boolean"};
    return names[value_.index()];
}

void MessageTree::encode(std::vector<std::uint8_t>& into) const {
    struct Writer {
        std::vector<std::uint8_t>& into;
        void operator()(const Dictionary& entries) const {
            into.push_back(tagDictionary);
            appendU32(into, static_cast<std::uint32_t>(entries.size()));
            for (const auto& entry : entries) {
                appendText(into, entry.key);
                // Nested values recurse through `encode`; the writer itself holds no state beyond
                // the output vector.
                entry.value.encode(into);
            }
        }
        void operator()(const Array& elements) const {
            into.push_back(tagArray);
            appendU32(into, static_cast<std::uint32_t>(elements.size()));
            for (const auto& element : elements)
                element.encode(into);
        }
        void operator()(const std::string& text) const {
            into.push_back(tagString);
            appendText(into, text);
        }
        void operator()(std::uint64_t number) const {
            into.push_back(tagUnsigned);
            appendU64(into, number);
        }
        void operator()(std::int64_t number) const {
            into.push_back(tagSigned);
            // Converting to unsigned keeps the two's-complement bits, which the decoder casts
            // back.
            appendU64(into, static_cast<std::uint64_t>(number));
        }
        void operator()(double number) const {
            into.push_back(tagFloat);
            appendU64(into, std::bit_cast<std::uint64_t>(number));
        }
        void operator()(bool value) const {
            into.push_back(tagBoolean);
            into.push_back(value ? 1 : 0);
        }
    };
    std::visit(Writer{into}, value_);
}

std::vector<std::uint8_t> MessageTree::encoded() const {
    std::vector<std::uint8_t> bytes;
    // Reserving the exact size means the recursive writes never reallocate.
    bytes.reserve(encodedSize());
    encode(bytes);
    return bytes;
}

std::size_t MessageTree::encodedSize() const noexcept {
    if (const auto* entries = asDictionary()) {
        // Five is the tag plus the u32 count, and each entry adds its four-byte key length and the
        // key. Example: {"a": true} gives 5 + 4 + 1 + 2 = 12.
        std::size_t size = 5;
        for (const auto& entry : *entries)
            size += 4 + entry.key.size() + entry.value.encodedSize();
        return size;
    }
    if (const auto* elements = asArray()) {
        std::size_t size = 5;
        for (const auto& element : *elements)
            size += element.encodedSize();
        return size;
    }
    if (const auto* text = asString()) return 5 + text->size();
    if (asBoolean()) return 2;
    // Every remaining alternative is one tag byte plus eight bytes.
    return 9;
}

std::expected<MessageTree, MessageDecodingError> MessageTree::decode(std::span<const std::uint8_t> bytes) {
    TreeDecoder decoder(bytes);
    // The root is decoded at depth 1, which matches the limits described in the header.
    auto tree = decoder.tree(1);
    // The path is back to empty at this point, so the trailing-bytes error carries an empty coding
    // path.
    if (tree && !decoder.atEnd()) return std::unexpected(decoder.error("bytes after the tree"));
    return tree;
}

std::optional<MessageDecodingError> MessageTree::limitProblem() const {
    // A fresh keeper starts from zero nodes and an empty path.
    LimitKeeper limits;
    return walk(*this, 1, limits);
}

bool operator==(const MessageTree& a, const MessageTree& b) noexcept {
    if (a.value_.index() != b.value_.index()) return false;
    // Equal indices guarantee that `b` holds a double too. Comparing the bits makes the same NaN
    // equal to itself and keeps −0 apart from +0.
    if (const auto* number = a.asFloatingPoint())
        return std::bit_cast<std::uint64_t>(*number) == std::bit_cast<std::uint64_t>(*b.asFloatingPoint());
    // Containers compare their elements and entries with this operator, so bitwise double equality
    // also holds inside nested values.
    return a.value_ == b.value_;
}

}  // namespace varnel
