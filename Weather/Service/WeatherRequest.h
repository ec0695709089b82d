#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel {

/// One query item of a request address, as text before encoding.
struct QueryItem {
    std::string name;
    std::string value;

    friend bool operator==(const QueryItem&, const QueryItem&) = default;
};

/// One HTTP request of the weather service, a plain value: the address, the method, the headers in
/// the order they are sent, and the time the whole exchange may take.
struct WeatherRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{15000};

    /// The value of the first header named `name` ignoring letter case, or none.
    std::optional<std::string> header(std::string_view name) const;
    /// Replaces the value of every header named `name` (ignoring case) by `value`, keeping the first
    /// one's place, or adds it at the end.
    void setHeader(std::string_view name, std::string value);

    friend bool operator==(const WeatherRequest&, const WeatherRequest&) = default;
};

/// Whether two header names are equal ignoring ASCII letter case.
bool headerNamesEqual(std::string_view a, std::string_view b) noexcept;

/// `text` percent-encoded as UTF-8 bytes, every byte but the unreserved set (A–Z a–z 0–9 - . _ ~) and
/// "," written as %XX with upper-case digits; so nothing typed can add or split a query item.
std::string percentEncodeQueryText(std::string_view text);

/// The address made of `base` (an absolute address, parsed and written back by libcurl's URL
/// parser, its query and fragment dropped) and `items` appended in order, each name and value
/// percent-encoded; none when `base` does not parse.
std::optional<std::string> makeRequestURL(std::string_view base, const std::vector<QueryItem>& items = {});

/// An address split with libcurl's URL parser, as written (no default port filled in).
struct URLParts {
    std::string scheme;
    std::string host;
    std::optional<std::string> user;
    std::optional<std::string> password;
    /// The port written in the address; none when the address names none.
    std::optional<std::string> port;
    std::string path;
    /// The query items in order, names and values percent-decoded; an item without "=" has an
    /// empty value.
    std::vector<QueryItem> query;
};

/// The parts of `url`; none when libcurl cannot parse it.
std::optional<URLParts> splitURL(std::string_view url);

}  // namespace varnel
