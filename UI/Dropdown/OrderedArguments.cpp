/*
 * Fills "%@" placeholders from left to right with the given values, copying the text between them
 * unchanged.
 */
#include "UI/Dropdown/OrderedArguments.h"

namespace varnel {

std::string withArguments(std::string_view text, std::initializer_list<std::string_view> values) {
    constexpr std::string_view placeholder = "%@";
    std::string result;
    result.reserve(text.size());
    auto value = values.begin();
    std::size_t from = 0;
    // Stops when the values run out or no placeholder is left. For example, "%@ (%@)" with
    // {"Wi-Fi", "en0"} gives "Wi-Fi (en0)", and extra values are ignored.
    while (value != values.end()) {
        const std::size_t at = text.find(placeholder, from);
        if (at == std::string_view::npos) break;
        result.append(text.substr(from, at - from));
        result.append(*value++);
        from = at + placeholder.size();
    }
    // The rest of the text is appended as is, including any placeholders left without a value.
    result.append(text.substr(from));
    return result;
}

}  // namespace varnel
