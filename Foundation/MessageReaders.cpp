/*
 * Typed readers over a decoded message tree that turn each wrong shape into a MessageDecodingError
 * carrying the path where it was found. A dictionary reader looks a key up with value, checks the
 * found tree's type and then its range, and reports against its own path extended by the key.
 * Dictionary and array readers hand out child readers the same way, so paths grow with each step
 * down. Readers hold pointers into the tree, which must outlive them.
 */
#include "Foundation/MessageReaders.h"

#include <cmath>
#include <cstdio>

namespace varnel {

namespace {

// Type mismatches name both the wanted type and the type found.
MessageDecodingError mismatch(MessageCodingPath path, std::string_view expected, const MessageTree& found) {
    return {MessageDecodingError::Kind::typeMismatch, std::move(path),
            "expected " + std::string(expected) + ", found " + std::string(found.typeName())};
}

}  // namespace

std::expected<MessageDictionaryReader, MessageDecodingError> MessageDictionaryReader::of(
    const MessageTree& tree, MessageCodingPath path) {
    const auto* entries = tree.asDictionary();
    // A null from asDictionary means the tree is of another type.
    if (entries == nullptr) return std::unexpected(mismatch(std::move(path), "a dictionary", tree));
    return MessageDictionaryReader(*entries, std::move(path));
}

const MessageTree* MessageDictionaryReader::find(std::string_view key) const noexcept {
    // A linear scan; when a key appears twice, the first entry wins.
    for (const auto& entry : *entries_) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

bool MessageDictionaryReader::hasExactlyKeys(std::initializer_list<std::string_view> keys) const noexcept {
    // With distinct keys, equal counts plus every key present leave no room for an extra key.
    if (entries_->size() != keys.size()) return false;
    for (std::string_view key : keys) {
        if (!contains(key)) return false;
    }
    return true;
}

std::expected<void, MessageDecodingError> MessageDictionaryReader::requireExactlyKeys(
    std::initializer_list<std::string_view> keys) const {
    if (!hasExactlyKeys(keys)) return std::unexpected(dataCorrupted("unexpected keys"));
    return {};
}

std::expected<std::size_t, MessageDecodingError> MessageDictionaryReader::enumerationCase(
    std::span<const std::string_view> cases) const {
    // cases.size() marks no match, and a second match sets it back and stops. With cases {"a",
    // "b"}, keys {"b", "z"} give 1, while keys {"a", "b"} give the error.
    std::size_t found = cases.size();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!contains(cases[i])) continue;
        if (found != cases.size()) {
            found = cases.size();
            break;
        }
        found = i;
    }
    if (found == cases.size())
        return std::unexpected(typeMismatch("Invalid number of keys found, expected one."));
    return found;
}

std::expected<float, MessageDecodingError> MessageDictionaryReader::float32(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(std::move(found.error()));
    const double* number = (*found)->asFloatingPoint();
    if (number == nullptr) return std::unexpected(mismatch(pathTo(key), "a double", **found));
    const float rounded = static_cast<float>(*number);
    // NaN and the infinities fail the first test and pass through; 1e39 is finite but rounds to
    // infinity, so it is refused.
    if (std::isfinite(*number) && !std::isfinite(rounded)) {
        char text[64];
        // %.17g prints enough digits to read the double back exactly.
        std::snprintf(text, sizeof text, "%.17g does not fit a 32-bit float", *number);
        return std::unexpected(dataCorrupted(key, text));
    }
    return rounded;
}

std::expected<std::string, MessageDecodingError> MessageDictionaryReader::string(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(std::move(found.error()));
    const std::string* text = (*found)->asString();
    if (text == nullptr) return std::unexpected(mismatch(pathTo(key), "a string", **found));
    return *text;
}

std::expected<std::size_t, MessageDecodingError> MessageDictionaryReader::stringCase(
    std::string_view key, std::span<const std::string_view> names) const {
    auto text = string(key);
    if (!text) return std::unexpected(std::move(text.error()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first equal name wins, so duplicate names return the lower index.
        if (names[i] == *text) return i;
    }
    return std::unexpected(dataCorrupted(key, "unknown value \"" + *text + "\""));
}

std::expected<MessageDictionaryReader, MessageDecodingError> MessageDictionaryReader::dictionary(
    std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(std::move(found.error()));
    // The child reader's path ends with key, so errors inside it name the whole way down.
    return of(**found, pathTo(key));
}

std::expected<MessageArrayReader, MessageDecodingError> MessageDictionaryReader::array(
    std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(std::move(found.error()));
    return MessageArrayReader::of(**found, pathTo(key));
}

MessageDecodingError MessageDictionaryReader::dataCorrupted(std::string description) const {
    // Errors about the dictionary itself carry its path unchanged.
    return {MessageDecodingError::Kind::dataCorrupted, path_, std::move(description)};
}

MessageDecodingError MessageDictionaryReader::typeMismatch(std::string description) const {
    return {MessageDecodingError::Kind::typeMismatch, path_, std::move(description)};
}

MessageDecodingError MessageDictionaryReader::dataCorrupted(std::string_view key,
                                                            std::string description) const {
    return {MessageDecodingError::Kind::dataCorrupted, pathTo(key), std::move(description)};
}

std::expected<const MessageTree*, MessageDecodingError> MessageDictionaryReader::value(
    std::string_view key) const {
    if (const MessageTree* found = find(key)) return found;
    // A missing key is reported at the dictionary's own path and not at the key, since there is no
    // value to point to.
    return std::unexpected(MessageDecodingError{MessageDecodingError::Kind::keyNotFound, path_,
                                                "no value for the key \"" + std::string(key) + "\""});
}

std::expected<std::uint64_t, MessageDecodingError> MessageDictionaryReader::unsignedInteger(
    std::string_view key, std::uint64_t maximum, int bits) const {
    auto found = value(key);
    if (!found) return std::unexpected(std::move(found.error()));
    const std::uint64_t* number = (*found)->asUnsignedInteger();
    if (number == nullptr) return std::unexpected(mismatch(pathTo(key), "an unsigned integer", **found));
    // For uint8_t, maximum is 255 and bits is 8, so 256 gives "256 does not fit an unsigned 8-bit
    // integer".
    if (*number > maximum)
        return std::unexpected(dataCorrupted(key, std::to_string(*number) + " does not fit an unsigned " +
                                                      std::to_string(bits) + "-bit integer"));
    return *number;
}

MessageCodingPath MessageDictionaryReader::pathTo(std::string_view key) const {
    // Copies the path, so this reader's own path is unchanged.
    MessageCodingPath path(path_);
    path.emplace_back(std::string(key));
    return path;
}

std::expected<MessageArrayReader, MessageDecodingError> MessageArrayReader::of(const MessageTree& tree,
                                                                               MessageCodingPath path) {
    const auto* elements = tree.asArray();
    if (elements == nullptr) return std::unexpected(mismatch(std::move(path), "an array", tree));
    return MessageArrayReader(*elements, std::move(path));
}

std::expected<MessageDictionaryReader, MessageDecodingError> MessageArrayReader::dictionary(
    std::size_t index) const {
    // The index joins the path as a number, which toString shows as [index].
    MessageCodingPath path = path_;
    path.emplace_back(index);
    // index must be below size(); it is not checked here.
    return MessageDictionaryReader::of((*elements_)[index], std::move(path));
}

MessageDecodingError MessageArrayReader::dataCorrupted(std::string description) const {
    return {MessageDecodingError::Kind::dataCorrupted, path_, std::move(description)};
}

}  // namespace varnel
