/*
 * Converts CacheValidators to and from their stored JSON object, and checks header values for
 * control bytes. The reader runs both optional fields through one loop over pairs of a key and a
 * member pointer, so a new validator field needs a pair there as well as a line in toJSON.
 */
#include "Weather/Service/CacheValidators.h"

#include <nlohmann/json.hpp>

namespace varnel {

bool isSafeHeaderValue(std::string_view value) noexcept {
    for (const char c : value) {
        // The cast keeps bytes of 0x80 and above out of the below-0x20 test, since they would be
        // negative as a signed char, so UTF-8 text passes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

nlohmann::ordered_json toJSON(const CacheValidators& validators) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (validators.lastModified) object["lastModified"] = *validators.lastModified;
    if (validators.etag) object["etag"] = *validators.etag;
    return object;
}

std::expected<CacheValidators, DecodingError> cacheValidatorsFromJSON(const nlohmann::ordered_json& value) {
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});
    CacheValidators validators;
    for (auto [key, field] : {std::pair{"lastModified", &CacheValidators::lastModified},
                              std::pair{"etag", &CacheValidators::etag}}) {
        const auto found = value.find(key);
        if (found == value.end() || found->is_null()) continue;
        if (!found->is_string()) return std::unexpected(DecodingError{DecodingProblem::wrongType, key});
        const auto& text = found->get_ref<const std::string&>();
        // An unsafe string is skipped rather than failing the read, so the other field still
        // loads.
        if (isSafeHeaderValue(text)) validators.*field = text;
    }
    return validators;
}

}  // namespace varnel
