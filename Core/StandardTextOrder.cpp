#include "Core/StandardTextOrder.h"

#include <cstddef>

#include "Core/ASCIIText.h"

namespace varnel {

namespace {

constexpr unsigned char folded(char c) noexcept { return static_cast<unsigned char>(asciiLowercase(c)); }

/// The run of digits at `i`, without its leading zeros; moves `i` past the run.
std::string_view digitRun(std::string_view text, std::size_t& i) noexcept {
    while (i < text.size() && text[i] == '0' && i + 1 < text.size() && isASCIIDigit(text[i + 1]))
        ++i;
    const std::size_t start = i;
    while (i < text.size() && isASCIIDigit(text[i]))
        ++i;
    return text.substr(start, i - start);
}

}  // namespace

int standardCompare(std::string_view a, std::string_view b) noexcept {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isASCIIDigit(a[i]) && isASCIIDigit(b[j])) {
            const std::string_view x = digitRun(a, i);
            const std::string_view y = digitRun(b, j);
            // Without leading zeros, a longer run is a larger number.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0) return order;
            continue;
        }
        const unsigned char x = folded(a[i]);
        const unsigned char y = folded(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return a.compare(b);
}

}  // namespace varnel
