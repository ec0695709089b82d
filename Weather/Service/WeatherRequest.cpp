/*
 * Builds and takes apart the addresses and headers of weather requests. makeRequestURL has
 * libcurl's URL parser normalise the base and drop its query and fragment, then appends each item
 * encoded by percentEncodeQueryText. splitURL runs the same parser the other way and decodes each
 * item with percentDecode. Header lookup and replacement compare names through headerNamesEqual,
 * so setHeader keeps the first header of a name in its place and removes later ones. The CURLU
 * handles and libcurl strings are freed through unique_ptr deleters on every return path.
 */
#include "Weather/Service/WeatherRequest.h"

#include <curl/curl.h>

#include <memory>

namespace varnel {

namespace {

// Folds only ASCII A–Z; any other byte passes unchanged, so non-ASCII names compare byte for byte.
char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct URLFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using URLHandle = std::unique_ptr<CURLU, URLFree>;

// Text that curl_url_get hands out must go back through curl_free.
struct TextFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

// The part `which` of `url`; none when the address has no such part.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    // A failed get, such as asking for the query of an address without one, gives none rather than
    // an empty string.
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
    // Owns the libcurl text until the std::string below has been built from it.
    const std::unique_ptr<char, TextFree> owned(raw);
    return std::string(raw);
}

// Takes a hex digit of either case; -1 makes the caller keep the "%" as written.
int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `text` with its %XX escapes decoded ("+" stays as it is); a "%" without two hex digits stays.
std::string percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the "%": in "%4" (size 2) the check 0 + 2 < 2 fails, so the
        // "%" is copied.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // E.g. "%2C" gives 2 * 16 + 12 = 44, a comma; i += 2 and the loop's ++i step past
                // both digits.
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

}  // namespace

bool headerNamesEqual(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> WeatherRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (headerNamesEqual(key, name)) return value;
    }
    return std::nullopt;
}

// Walks the whole list even after placing the value, so that every later header of the same name
// is erased; erase returns the next entry, so nothing is skipped.
void WeatherRequest::setHeader(std::string_view name, std::string value) {
    bool placed = false;
    for (auto entry = headers.begin(); entry != headers.end();) {
        if (!headerNamesEqual(entry->first, name)) {
            ++entry;
        } else if (!placed) {
            entry->second = value;
            placed = true;
            ++entry;
        } else {
            entry = headers.erase(entry);
        }
    }
    // No header matched: the new one goes at the end, named as the caller spelt it.
    if (!placed) headers.emplace_back(std::string(name), std::move(value));
}

std::string percentEncodeQueryText(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || byte == ',';
        if (unreserved) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(digits[byte >> 4]);
            encoded.push_back(digits[byte & 0xF]);
        }
    }
    return encoded;
}

std::optional<std::string> makeRequestURL(std::string_view base, const std::vector<QueryItem>& items) {
    const URLHandle url(curl_url());
    if (!url) return std::nullopt;
    const std::string baseText(base);
    if (curl_url_set(url.get(), CURLUPART_URL, baseText.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Setting a part to null clears it, so a query or fragment in base is gone before the items
    // are appended.
    curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
    std::optional<std::string> text = part(url.get(), CURLUPART_URL);
    if (!text) return std::nullopt;
    // The items are encoded here (libcurl would write its escapes in lower case) and joined in order.
    char separator = '?';
    // With no items the base comes back without "?"; {a=1, b=x y} appends "?a=1&b=x%20y".
    for (const QueryItem& item : items) {
        text->push_back(separator);
        *text += percentEncodeQueryText(item.name) + "=" + percentEncodeQueryText(item.value);
        separator = '&';
    }
    return text;
}

std::optional<URLParts> splitURL(std::string_view text) {
    const URLHandle url(curl_url());
    if (!url) return std::nullopt;
    const std::string urlText(text);
    if (curl_url_set(url.get(), CURLUPART_URL, urlText.c_str(), 0) != CURLUE_OK) return std::nullopt;
    URLParts parts;
    parts.scheme = part(url.get(), CURLUPART_SCHEME).value_or("");
    parts.host = part(url.get(), CURLUPART_HOST).value_or("");
    parts.user = part(url.get(), CURLUPART_USER);
    parts.password = part(url.get(), CURLUPART_PASSWORD);
    // Without CURLU_DEFAULT_PORT libcurl reports only a port written in the address.
    parts.port = part(url.get(), CURLUPART_PORT);
    parts.path = part(url.get(), CURLUPART_PATH).value_or("");
    // Split on "&" here so that each name and value is decoded on its own; a "%26" inside a value
    // stays part of it.
    if (const std::optional<std::string> query = part(url.get(), CURLUPART_QUERY)) {
        std::string_view rest = *query;
        while (!rest.empty()) {
            const std::size_t end = rest.find('&');
            const std::string_view item = rest.substr(0, end);
            const std::size_t equals = item.find('=');
            // Empty items, as in "a=1&&b=2" or after a trailing "&", are skipped.
            if (!item.empty()) {
                // Only the first "=" splits, so "k=a=b" gives the value "a=b".
                parts.query.push_back(QueryItem{percentDecode(item.substr(0, equals)),
                                                equals == std::string_view::npos
                                                    ? std::string()
                                                    : percentDecode(item.substr(equals + 1))});
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    return parts;
}

}  // namespace varnel
