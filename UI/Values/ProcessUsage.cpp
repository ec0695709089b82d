#include "UI/Values/ProcessUsage.h"

namespace varnel {

namespace {

// The scalars a shown name must not hold: they break the line or reorder the text around them.
bool replacedScalar(char32_t scalar) noexcept {
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)  // control (Cc)
           || scalar == 0x2028 || scalar == 0x2029              // line, paragraph separator
           || (scalar >= 0x202A && scalar <= 0x202E)            // embeddings and overrides
           || (scalar >= 0x2066 && scalar <= 0x2069);           // isolates
}

// The length of the valid UTF-8 sequence at the start of `text` and its scalar, or 0 when the
// bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decode(std::string_view text, char32_t& scalar) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        scalar = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, scalar = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, scalar = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, scalar = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string displayName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        char32_t scalar = 0;
        const std::size_t length = decode(name, scalar);
        if (length == 0) {  // not UTF-8: kept as it is
            shown.push_back(name.front());
            name.remove_prefix(1);
            continue;
        }
        if (replacedScalar(scalar)) {
            shown.push_back(' ');
        } else {
            shown.append(name.substr(0, length));
        }
        name.remove_prefix(length);
    }
    return shown;
}

std::string ProcessUsage::displayName() const { return varnel::displayName(name); }

std::optional<std::string> ProcessUsage::groupLabel() const {
    if (groupCount < 2) return std::nullopt;
    std::string label(1, '(');  // appended, not `"(" + …`: GCC 12 warns wrongly on that (bug 105329)
    label += std::to_string(groupCount);
    label += ')';
    return label;
}

}  // namespace varnel
