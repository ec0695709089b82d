#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/DecodingError.h"

namespace varnel {

/// The validators of a request's last response, which make the next request conditional. They go
/// back into request headers, so a value holding a control character (a line break could add a
/// header) is never kept: reading the stored form and `HTTPCaching::validators` drop it.
struct CacheValidators {
    /// The "Last-Modified" header as received.
    std::optional<std::string> lastModified;
    /// The "ETag" header as received.
    std::optional<std::string> etag;

    bool isEmpty() const noexcept { return !lastModified && !etag; }

    friend bool operator==(const CacheValidators&, const CacheValidators&) = default;
};

/// Whether `value` may be sent back in a header: no control character (below 0x20, or 0x7F).
bool isSafeHeaderValue(std::string_view value) noexcept;

/// {"lastModified": …, "etag": …}, each key only when present.
nlohmann::ordered_json toJSON(const CacheValidators& validators);
/// Reads the stored form: a missing or null key gives none; a key that is not a string fails with
/// `wrongType`; a string with a control character reads as none.
std::expected<CacheValidators, DecodingError> cacheValidatorsFromJSON(const nlohmann::ordered_json& value);

}  // namespace varnel
