#include "UI/Values/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace varnel {

// Converts the UTF-8 bytes to ICU's UTF-16 string, lower-cases them there with the root locale,
// and converts the result back to UTF-8.
std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

std::string substituted(std::string text, std::string_view placeholder, std::string_view value) {
    // An empty placeholder would match at every position, so the text comes back unchanged.
    if (placeholder.empty()) return text;
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

}  // namespace varnel
