/*
 * Finds the host a configured base address yields, checks token text, reads the retry delay from
 * an error body and gives the Open-Meteo fallback notice text. The address is split with libcurl's
 * URL API, which resolves nothing. Each URL handle is held in a unique_ptr with URLDeleter, so
 * every early return in `host` frees it. Each part is fetched as a libcurl-allocated string that
 * is freed at once.
 */
#include "Weather/Service/VarnelServer.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include "Foundation/WeatherTexts.h"

namespace varnel {

namespace {

struct URLDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

/// Whether `url` has the part `which` (an empty one counts as present where libcurl reports it).
bool hasPart(CURLU* url, CURLUPart which) {
    // Only the return code matters. The text is freed before returning, whether or not libcurl
    // filled it in.
    char* text = nullptr;
    const CURLUcode code = curl_url_get(url, which, &text, 0);
    curl_free(text);
    return code == CURLUE_OK;
}

std::optional<std::string> getPart(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK) return std::nullopt;
    // The part is copied into a std::string before its libcurl buffer is freed.
    std::string result(text);
    curl_free(text);
    return result;
}

}  // namespace

std::optional<std::string> VarnelServer::host(std::string_view baseURL) {
    // libcurl writes the scheme back in lower case; the rule wants it written "https" exactly.
    if (!baseURL.starts_with("https:")) return std::nullopt;
    // The handle is null if libcurl cannot allocate one, and then no host is returned.
    const std::unique_ptr<CURLU, URLDeleter> url(curl_url());
    if (!url) return std::nullopt;
    // The string_view may not end in a null byte, so it is copied to give curl_url_set a C string.
    const std::string text(baseURL);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    if (getPart(url.get(), CURLUPART_SCHEME) != "https") return std::nullopt;
    std::optional<std::string> hostName = getPart(url.get(), CURLUPART_HOST);
    if (!hostName || hostName->empty()) return std::nullopt;
    if (hasPart(url.get(), CURLUPART_USER) || hasPart(url.get(), CURLUPART_PASSWORD) ||
        hasPart(url.get(), CURLUPART_PORT) || hasPart(url.get(), CURLUPART_QUERY))
        return std::nullopt;
    // An empty query ("https://host/?") is not reported by every libcurl as a part.
    if (baseURL.find('?') < baseURL.find('#')) return std::nullopt;
    const std::string path = getPart(url.get(), CURLUPART_PATH).value_or("");
    if (!path.empty() && path != "/") return std::nullopt;
    return hostName;
}

bool VarnelServer::isValidToken(std::string_view token) noexcept {
    // The length is tested before any character, so a 2,000-byte token fails without being
    // scanned.
    if (token.empty() || token.size() > maximumTokenLength) return false;
    for (const char c : token) {
        // Each byte is tested alone, so every byte of a multibyte UTF-8 character falls outside
        // these ranges. "ab.c-1" passes and "a b" fails at the space.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '_' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

std::optional<double> VarnelServer::retryAfter(std::string_view errorBody) {
    // A body of 4,097 bytes is refused unparsed.
    if (errorBody.size() > maximumErrorBodySize) return std::nullopt;
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object.
    const nlohmann::json value = nlohmann::json::parse(errorBody, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    const auto member = value.find("retryAfter");
    // {"retryAfter":"30"} gives none because the member is a string.
    if (member == value.end() || member->is_null() || !member->is_number()) return std::nullopt;
    ErrorBody body{member->get<double>()};
    const double seconds = *body.retryAfter;
    // 90 gives 90. Both -1 and 90000 give none.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > maximumRetryAfter) return std::nullopt;
    return seconds;
}

std::optional<double> VarnelServer::retryAfter(std::span<const std::uint8_t> errorBody) {
    // The bytes are viewed as chars of the same length. Nothing is copied.
    return retryAfter(std::string_view(reinterpret_cast<const char*>(errorBody.data()), errorBody.size()));
}

std::string message(OpenMeteoFallback fallback) {
    switch (fallback) {
        case OpenMeteoFallback::serverUnavailable:
            return weatherText("Open-Meteo isn’t responding. Using MET Norway in the meantime.");
        case OpenMeteoFallback::notOffered:
            return weatherText("Open-Meteo is no longer available in this version. Using MET Norway.");
    }
    // Only a value outside the declared cases reaches this line, and it gives an empty text.
    return {};
}

std::optional<std::string> actionTitle(OpenMeteoFallback) { return std::nullopt; }

}  // namespace varnel
