/*
 * Builds DNS queries and reads the one public address out of a response. `query` encodes the
 * question's name with `encodeName`. `address` walks the header, the question section and the
 * answer records in that order, and uses `readName` for every name, so compression pointers are
 * followed only backward and a bounded number of times. Each matching answer's data go to
 * `addressFromData`, which turns A, AAAA or TXT data into address bytes, keeps them only when
 * `isPublicAddress` accepts them, and writes them back with `inet_ntop`. The functions share no
 * state, and every offset is compared with the span's size before `read16` or a subspan touches
 * it.
 */
#include "Core/Network/DNSMessage.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "Core/Readers/ASCIIText.h"
#include "Core/Readers/TextFromCString.h"

namespace varnel::DNSMessage {

namespace {

// The fixed header holds the id, the flags and four 16-bit section counts, so the question name
// starts at offset 12.
constexpr std::size_t headerSize = 12;
// A length byte above 63 has one of its top two bits set, which marks a pointer or a reserved
// form.
constexpr std::size_t maximumLabelSize = 63;
// Sum over a name's labels of (length + 1): the encoded name with its final zero byte is at most
// 255 bytes (RFC 1035 §3.1).
constexpr std::size_t maximumLabelBytes = 254;
// On read, labels may total 255 bytes, one more than `encodeName` accepts; this bounds the text
// built from one name.
constexpr std::size_t maximumReadLabelBytes = 255;
// With backward-only targets this caps the work one chain of pointers can cause.
constexpr int maximumJumps = 8;
// Answers beyond this count are never read, whatever the header claims, which bounds the loop in
// `address`.
constexpr std::uint16_t maximumAnswers = 16;
// An answer record's type, class, time to live and data length.
constexpr std::size_t recordFixedSize = 10;
// INET6_ADDRSTRLEN: room for the longest IPv6 text and its zero byte.
constexpr std::size_t addressTextSize = 46;

// A dot never reaches here because `encodeName` splits on it first.
bool isLabelByte(std::uint8_t byte) noexcept {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           byte == '_' || byte == '-';
}

// Reads big-endian; callers must already know that `offset + 1` lies inside `bytes`.
std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Writes the high byte first, as every integer in a DNS message is big-endian.
void append16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Removes at most one dot, so "a.b.." becomes "a.b.", whose empty last label `encodeName` then
// refuses.
std::string_view withoutTrailingDot(std::string_view name) noexcept {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLowercase(a[i]) != asciiLowercase(b[i])) return false;
    }
    return true;
}

// On a conversion failure the result is an empty string rather than nothing.
std::string textOf(int family, const void* address) {
    // Zero-filled so the written text always ends within the buffer.
    char buffer[addressTextSize] = {};
    if (inet_ntop(family, address, buffer, sizeof buffer) == nullptr) return {};
    return textFromCString(std::span<const char>(buffer, sizeof buffer));
}

// Address text to bytes with the C library's parser; the text must hold no zero byte, which would
// otherwise end it early and let trailing bytes pass unseen.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> addressBytes(int family, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    // `inet_pton` needs a zero-terminated string, so the view is copied.
    const std::string terminated(text);
    std::array<std::uint8_t, N> bytes{};
    // `inet_pton` returns 1 only when the whole text is an address of `family`; 0 and -1 both give
    // nothing.
    if (inet_pton(family, terminated.c_str(), bytes.data()) != 1) return std::nullopt;
    return bytes;
}

std::optional<std::string> publicText(const std::array<std::uint8_t, 4>& ipv4) {
    if (!isPublicAddress(ipv4)) return std::nullopt;
    return textOf(AF_INET, ipv4.data());
}

std::optional<std::string> publicText(const std::array<std::uint8_t, 16>& ipv6) {
    if (!isPublicAddress(ipv6)) return std::nullopt;
    return textOf(AF_INET6, ipv6.data());
}

// The public address one answer record's data give for a question of `type`.
std::optional<std::string> addressFromData(RecordType type, std::span<const std::uint8_t> data) {
    // Data of the wrong length for A or AAAA give nothing rather than a partial address.
    switch (type) {
        case RecordType::a: {
            if (data.size() != 4) return std::nullopt;
            std::array<std::uint8_t, 4> bytes{};
            std::copy(data.begin(), data.end(), bytes.begin());
            return publicText(bytes);
        }
        case RecordType::aaaa: {
            if (data.size() != 16) return std::nullopt;
            std::array<std::uint8_t, 16> bytes{};
            std::copy(data.begin(), data.end(), bytes.begin());
            return publicText(bytes);
        }
        case RecordType::txt: {
            // Character strings (RFC 1035 §3.3.14): a length byte and that many bytes; only the
            // first string is read.
            if (data.empty()) return std::nullopt;
            const std::size_t length = data[0];
            // For example, data of 8 bytes starting with length 7 is read, while a length byte of
            // 9 there is refused because 10 exceeds 8.
            if (length == 0 || length + 1 > data.size()) return std::nullopt;
            const std::string text = textFromUTF8(data.subspan(1, length));
            if (const auto ipv4 = addressBytes<4>(AF_INET, text)) return publicText(*ipv4);
            if (const auto ipv6 = addressBytes<16>(AF_INET6, text)) return publicText(*ipv6);
            return std::nullopt;
        }
    }
    // Reached only for a `type` value outside the three enumerators, since an enum class can hold
    // any 16-bit value.
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeName(std::string_view name) {
    // A lone "." becomes empty here and is refused.
    name = withoutTrailingDot(name);
    if (name.empty()) return std::nullopt;
    std::vector<std::uint8_t> encoded;
    // A name without a trailing dot encodes to its length plus two: "a.bc" gives 1 'a' 2 'b' 'c'
    // 0, six bytes.
    encoded.reserve(name.size() + 2);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        // With no dot left, `npos` as the count takes the rest of the name.
        const std::string_view label = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > maximumLabelSize) return std::nullopt;
        encoded.push_back(static_cast<std::uint8_t>(label.size()));
        for (const char c : label) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (!isLabelByte(byte)) return std::nullopt;
            encoded.push_back(byte);
        }
        // Checked after each label so an overlong name stops early: four 63-byte labels reach 256
        // bytes and are refused.
        if (encoded.size() > maximumLabelBytes) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // The final zero byte is not counted against `maximumLabelBytes`.
    encoded.push_back(0);
    return encoded;
}

std::optional<std::vector<std::uint8_t>> query(std::uint16_t id, const Question& question) {
    const auto name = encodeName(question.name);
    if (!name) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(headerSize + name->size() + 4);
    append16(bytes, id);
    append16(bytes, 0x0100);  // standard query, recursion desired
    append16(bytes, 1);       // questions
    append16(bytes, 0);       // answers
    append16(bytes, 0);       // authority records
    append16(bytes, 0);       // additional records
    bytes.insert(bytes.end(), name->begin(), name->end());
    append16(bytes, static_cast<std::uint16_t>(question.type));
    append16(bytes, static_cast<std::uint16_t>(question.recordClass));
    return bytes;
}

// Walks labels from `offset`, jumping at pointers, until a zero byte.
std::optional<ReadName> readName(std::span<const std::uint8_t> message, std::size_t offset) {
    std::string text;
    std::size_t labelBytes = 0;
    int jumps = 0;
    bool firstLabel = true;
    // Set at the first pointer only, because the name ends there in the message whatever later
    // jumps read.
    std::optional<std::size_t> endAfterPointer;
    while (offset < message.size()) {
        const std::uint8_t byte = message[offset];
        // A zero byte right at the start gives the root: empty text and an `end` of offset + 1.
        if (byte == 0) return ReadName{std::move(text), endAfterPointer.value_or(offset + 1)};
        if ((byte & 0xC0) == 0xC0) {
            // A compression pointer (RFC 1035 §4.1.4): only backward, so a chain cannot loop, and
            // bounded in number.
            if (offset + 1 >= message.size() || jumps >= maximumJumps) return std::nullopt;
            // The low 14 bits are the target; C0 0C, for example, points to offset 12, where the
            // question name starts.
            const std::size_t target = static_cast<std::size_t>(read16(message, offset) & 0x3FFF);
            // A target at or after the pointer is refused, which also stops a pointer to itself.
            if (target >= offset) return std::nullopt;
            if (!endAfterPointer) endAfterPointer = offset + 2;
            ++jumps;
            offset = target;
            continue;
        }
        if (byte > maximumLabelSize) return std::nullopt;
        const std::size_t length = byte;
        // Written as a subtraction that cannot wrap, since `offset` is below the size inside the
        // loop.
        if (length > message.size() - offset - 1) return std::nullopt;
        // Each label counts its length byte too, as on the wire.
        labelBytes += length + 1;
        if (labelBytes > maximumReadLabelBytes) return std::nullopt;
        if (!firstLabel) text.push_back('.');
        firstLabel = false;
        text += textFromUTF8(message.subspan(offset + 1, length));
        offset += length + 1;
    }
    // Leaving the message before a zero byte fails, including an `offset` at or past the end.
    return std::nullopt;
}

std::expected<std::string, ParseError> address(std::span<const std::uint8_t> response, std::uint16_t id,
                                               const Question& question) {
    using Kind = ParseError::Kind;
    auto fail = [](Kind kind) { return std::unexpected(ParseError::of(kind)); };

    // The size checks come first, so every later fixed-offset read of the 12-byte header is in
    // range.
    if (response.size() > maximumResponseSize) return fail(Kind::tooLong);
    if (response.size() < headerSize) return fail(Kind::tooShort);
    if (read16(response, 0) != id) return fail(Kind::wrongID);
    // Byte 2 holds the response bit at 0x80, the 4-bit operation code below it, and the truncation
    // bit at 0x02.
    const std::uint8_t flags = response[2];
    const bool isResponse = (flags & 0x80) != 0;
    const int operationCode = (flags >> 3) & 0x0F;
    if (!isResponse || operationCode != 0) return fail(Kind::notAResponse);
    if ((flags & 0x02) != 0) return fail(Kind::truncated);
    // The response code is the low four bits of byte 3; a non-zero code is passed on with its
    // value.
    const auto responseCode = static_cast<std::uint8_t>(response[3] & 0x0F);
    if (responseCode != 0) return std::unexpected(ParseError::serverError(responseCode));
    if (read16(response, 4) != 1) return fail(Kind::questionMismatch);

    const auto questionName = readName(response, headerSize);
    if (!questionName || !equalIgnoringASCIICase(questionName->text, withoutTrailingDot(question.name))) {
        return fail(Kind::questionMismatch);
    }
    std::size_t offset = questionName->end;
    // `end` never exceeds the size, so this subtraction cannot wrap.
    if (response.size() - offset < 4 ||
        read16(response, offset) != static_cast<std::uint16_t>(question.type) ||
        read16(response, offset + 2) != static_cast<std::uint16_t>(question.recordClass)) {
        return fail(Kind::questionMismatch);
    }
    offset += 4;

    // A header claiming more than 16 answers is read only up to 16; bytes after the last read
    // record are ignored.
    const std::uint16_t answers = std::min(read16(response, 6), maximumAnswers);
    for (std::uint16_t i = 0; i < answers; ++i) {
        const auto name = readName(response, offset);
        if (!name) return fail(Kind::malformed);
        offset = name->end;
        // The time to live at offset + 4 is skipped.
        if (response.size() - offset < recordFixedSize) return fail(Kind::malformed);
        const std::uint16_t type = read16(response, offset);
        const std::uint16_t recordClass = read16(response, offset + 2);
        const std::size_t dataLength = read16(response, offset + 8);
        offset += recordFixedSize;
        // One data length past the end makes the whole response malformed, even when an earlier
        // record was well-formed.
        if (response.size() - offset < dataLength) return fail(Kind::malformed);
        const auto data = response.subspan(offset, dataLength);
        offset += dataLength;
        if (type != static_cast<std::uint16_t>(question.type) ||
            recordClass != static_cast<std::uint16_t>(question.recordClass)) {
            // Records of another type or class are stepped over without looking at their data.
            continue;
        }
        // The first record giving a public address wins; one with a private address is passed over
        // and the next is tried.
        if (auto text = addressFromData(question.type, data)) return std::move(*text);
    }
    // Also the result when the answer count is zero.
    return fail(Kind::noAddress);
}

// The text round-trips through bytes, so "::0001" comes back as "::1".
std::optional<std::string> validatedAddress(std::string_view text) {
    if (const auto ipv4 = addressBytes<4>(AF_INET, text)) return textOf(AF_INET, ipv4->data());
    if (const auto ipv6 = addressBytes<16>(AF_INET6, text)) return textOf(AF_INET6, ipv6->data());
    return std::nullopt;
}

bool isPublicAddress(const std::array<std::uint8_t, 4>& ipv4) noexcept {
    // Only the first three bytes decide; the fourth never matters.
    const std::uint8_t a = ipv4[0], b = ipv4[1], c = ipv4[2];
    if (a == 0 || a == 10 || a == 127 || a >= 224)
        return false;                                    // this network, private, loopback, multicast
    if (a == 172 && b >= 16 && b <= 31) return false;    // private
    if (a == 169 && b == 254) return false;              // link-local
    if (a == 100 && b >= 64 && b <= 127) return false;   // shared address space
    if (a == 192 && b == 168) return false;              // private
    if (a == 198 && (b == 18 || b == 19)) return false;  // benchmarking
    if (a == 192 && b == 0 && c == 0) return false;      // protocol assignments
    return true;
}

bool isPublicAddress(const std::array<std::uint8_t, 16>& ipv6) noexcept {
    if (ipv6[0] == 0xFC || ipv6[0] == 0xFD || ipv6[0] == 0xFF) return false;  // unique local, multicast
    if (ipv6[0] == 0xFE && ipv6[1] >= 0x80 && ipv6[1] <= 0xBF) return false;  // link-local
    // Finds the first non-zero byte; an all-zero address gives 16.
    const auto firstNonZero = std::find_if(ipv6.begin(), ipv6.end(), [](std::uint8_t b) { return b != 0; });
    // With 15 or more leading zero bytes only the last byte may be set, which covers :: and ::1.
    if (firstNonZero - ipv6.begin() >= 15) return false;  // unspecified, loopback and the like
    if (firstNonZero - ipv6.begin() >= 10 && ipv6[10] == 0xFF && ipv6[11] == 0xFF) {
        return isPublicAddress(std::array<std::uint8_t, 4>{ipv6[12], ipv6[13], ipv6[14], ipv6[15]});
    }
    return true;
}

}  // namespace varnel::DNSMessage
