#pragma once

#include <string>
#include <string_view>

namespace varnel::testing {

/// Expected texts write the narrow no-break space U+202F of figures as "␣".
inline std::string narrow(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 3) == "␣") {
            out += "\u202F";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace varnel::testing
