#pragma once

#include <string>
#include <string_view>

namespace varnel {

/// `text` (UTF-8) lower-cased by the full Unicode rules of the root locale, so comparisons with
/// the system's texts do not depend on the user's language. Invalid bytes become U+FFFD.
std::string lowercased(std::string_view text);

/// `text` with each occurrence of `placeholder` replaced by `value`: how the catalog's texts take
/// their arguments ("Level %lld", "Charged to %@ Limit").
std::string substituted(std::string text, std::string_view placeholder, std::string_view value);

}  // namespace varnel
