/*
 * Builds the typed setters and readers of Defaults on the store's own object, setObject and
 * removeObject, so every store reads a key by the same rules. A kind reader returns a copy of the
 * value only when it holds exactly that kind. A number reader first turns the value into a whole
 * number or a double through numberValue, then converts it with helpers that saturate or narrow
 * instead of making a cast that would be undefined.
 */
#include "Foundation/Defaults.h"

#include <cmath>
#include <limits>

#include "Foundation/DecimalText.h"

namespace varnel {
namespace {

// `lowerCase` must already be lower case; only A to Z are folded, and every other byte must match
// exactly.
bool equalsIgnoringASCIICase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char character = text[index];
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
        if (character != lowerCase[index]) return false;
    }
    return true;
}

// Truncation toward zero of a double that saturates instead of being undefined: a double outside
// the range of std::int64_t cannot be converted by a cast.
std::int64_t saturatingInteger(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double; every double below it in magnitude truncates into range.
    constexpr double limit = 9223372036854775808.0;
    // Examples: 1e19 gives the maximum, -2.7 gives -2, and -2^63 itself passes both checks and
    // converts exactly.
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// A double narrowed to float without the undefined cast of a finite value beyond the float range.
float narrowedFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    // Anything above the largest float, 1e39 say, becomes an infinity of its sign; NaN goes on to
    // the cast and stays NaN.
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Copies the value out only when it holds kind T; a value of another kind gives nullopt, never a
// conversion.
template <class T>
std::optional<T> valueOfKind(const std::optional<DefaultsValue>& value) {
    if (!value) return std::nullopt;
    if (const T* found = value->as<T>()) return *found;
    return std::nullopt;
}

double asDouble(const Defaults::Number& number) {
    // A whole number above 2^53 may round here: 9007199254740993 comes back as 9007199254740992.
    if (const auto* whole = std::get_if<std::int64_t>(&number)) return static_cast<double>(*whole);
    return std::get<double>(number);
}

}  // namespace

bool Defaults::setURL(std::string_view key, std::optional<DefaultsURL> url) {
    // Nullopt removes the key rather than storing an empty value, so a registered value of the key
    // shows through afterwards.
    if (!url) return removeObject(key);
    return setObject(key, DefaultsValue(std::move(*url)));
}

bool Defaults::setDate(std::string_view key, std::optional<std::chrono::system_clock::time_point> date) {
    if (!date) return removeObject(key);
    return setObject(key, DefaultsValue(DefaultsDate::from(*date)));
}

std::optional<std::string> Defaults::string(std::string_view key) const {
    return valueOfKind<std::string>(object(key));
}

std::optional<DefaultsData> Defaults::data(std::string_view key) const {
    return valueOfKind<DefaultsData>(object(key));
}

std::optional<DefaultsArray> Defaults::array(std::string_view key) const {
    return valueOfKind<DefaultsArray>(object(key));
}

std::optional<std::vector<std::string>> Defaults::stringArray(std::string_view key) const {
    const std::optional<DefaultsArray> elements = array(key);
    if (!elements) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(elements->size());
    // One element that is not text, a number say, makes the whole result nullopt rather than a
    // shorter list.
    for (const DefaultsValue& element : *elements) {
        const auto* text = element.as<std::string>();
        if (!text) return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

std::optional<DefaultsDictionary> Defaults::dictionary(std::string_view key) const {
    return valueOfKind<DefaultsDictionary>(object(key));
}

std::optional<DefaultsURL> Defaults::url(std::string_view key) const {
    return valueOfKind<DefaultsURL>(object(key));
}

std::optional<std::chrono::system_clock::time_point> Defaults::date(std::string_view key) const {
    const std::optional<DefaultsDate> found = valueOfKind<DefaultsDate>(object(key));
    if (!found) return std::nullopt;
    return found->date();
}

std::optional<Defaults::Number> Defaults::numberValue(const DefaultsValue& value) {
    if (const auto* truth = value.as<bool>()) return Number(std::int64_t{*truth ? 1 : 0});
    if (const auto* whole = value.as<std::int64_t>()) return Number(*whole);
    if (const auto* real = value.as<double>()) return Number(*real);
    if (const auto* text = value.as<std::string>()) {
        // Only "yes" and "true" count as words; "no" and "false" go on to the decimal readers,
        // fail them and read as no number, so boolValue gives false and integerValue 0.
        if (equalsIgnoringASCIICase(*text, "yes") || equalsIgnoringASCIICase(*text, "true"))
            return Number(std::int64_t{1});
        // The integer reader comes first so that "9007199254740993" keeps every digit; "1.5" and
        // "1e3" fail it and are read as doubles.
        if (const auto whole = decimalInteger(*text)) return Number(*whole);
        if (const auto real = decimalNumber(*text)) return Number(*real);
    }
    return std::nullopt;
}

std::int64_t Defaults::integerValue(std::string_view key) const {
    const std::optional<DefaultsValue> value = object(key);
    if (!value) return 0;
    const std::optional<Number> number = numberValue(*value);
    if (!number) return 0;
    if (const auto* whole = std::get_if<std::int64_t>(&*number)) return *whole;
    // Both the text "2.9" and the double 2.9 give 2, and -2.9 gives -2.
    return saturatingInteger(std::get<double>(*number));
}

float Defaults::floatValue(std::string_view key) const { return narrowedFloat(doubleValue(key)); }

double Defaults::doubleValue(std::string_view key) const {
    const std::optional<DefaultsValue> value = object(key);
    if (!value) return 0;
    const std::optional<Number> number = numberValue(*value);
    return number ? asDouble(*number) : 0;
}

bool Defaults::boolValue(std::string_view key) const {
    const std::optional<DefaultsValue> value = object(key);
    if (!value) return false;
    const std::optional<Number> number = numberValue(*value);
    if (!number) return false;
    if (const auto* whole = std::get_if<std::int64_t>(&*number)) return *whole != 0;
    // No rounding happens before the test: "0.5" gives true, and NaN, being unequal to 0, gives
    // true as well.
    return std::get<double>(*number) != 0;
}

}  // namespace varnel
