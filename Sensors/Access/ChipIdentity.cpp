/*
 * Parses a brand text into a generation and a variant, keeping the text itself. A form it does not
 * recognise never fails; it only stops the parse, leaving whatever fields were set so far.
 */
#include "Sensors/Access/ChipIdentity.h"

#include <charconv>
#include <vector>

namespace varnel {

namespace {

// Splits on spaces, producing no empty words: "  Apple  M5 " gives "Apple" and "M5".
std::vector<std::string_view> spaceSeparatedWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', position);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, end - start));
        position = end;
    }
    return words;
}

// A decimal integer with an optional sign and nothing else.
std::optional<int> decimalInteger(std::string_view text) {
    // from_chars takes a leading minus but not a plus, so a plus is stripped here, and "+-5" is
    // refused rather than read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "5x" fails, as do an empty text and a number beyond int
    // range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

ChipIdentity ChipIdentity::fromName(std::string_view brand) {
    ChipIdentity chip{std::nullopt, std::nullopt, std::string(brand)};
    const std::vector<std::string_view> words = spaceSeparatedWords(brand);
    if (words.size() < 2 || words[0] != "Apple") return chip;
    const std::string_view model = words[1];
    // "M" alone is refused; "M5" passes "5" on to be parsed.
    if (model.size() < 2 || model.front() != 'M') return chip;
    const std::optional<int> generation = decimalInteger(model.substr(1));
    if (!generation) return chip;
    chip.generation = generation;
    // "Apple M5" yields the base variant.
    if (words.size() == 2) {
        chip.variant = Variant::base;
        return chip;
    }
    std::string third(words[2]);
    // Only ASCII capitals are lowered, so "Max" becomes "max".
    for (char& c : third) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A literal third word "base" leaves the variant empty, as any unknown word does; only "pro",
    // "max" and "ultra" set it.
    if (third != "base") chip.variant = chipVariantFromString(third);
    return chip;
}

std::string_view ChipIdentity::brandFirstWord() const noexcept {
    const std::string_view text = name;
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find(' ', start);
    // For "Apple M5 Max" this is "Apple"; a name without a later space runs to its end.
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace varnel
