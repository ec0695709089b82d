#pragma once

#include <string>

namespace varnel {

/// The JSON text of `value` (any nlohmann::basic_json specialisation), compact, or indented by
/// `indent` spaces when it is 0 or more. Strings taken from the system (volume ids, names) need not
/// be valid UTF-8; their invalid bytes are written as U+FFFD, so the text is always valid JSON and
/// writing it never throws, where nlohmann's plain dump() throws on such a string.
template <class Json>
std::string jsonText(const Json& value, int indent = -1) {
    return value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace varnel
