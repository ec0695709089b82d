/*
 * Turns a dictionary of defaults into indented JSON text and back, and salvages what it can from a
 * damaged document. Kinds that JSON lacks are written as one-member objects keyed by a tag, and
 * decoding checks the payload before it turns such an object back into data, an address or a date.
 * Both directions guard nesting depth by counting brackets in the text, before parsing and after
 * writing. recoverDefaultsDocument walks the top-level members with its own scanner, parses each
 * value on its own, and counts and classifies what it has to drop.
 */
#include "Foundation/DefaultsDocument.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>

namespace varnel {
namespace {

using Json = nlohmann::json;

// A one-member object keyed by a tag with a valid payload reads back as that kind; a stored
// dictionary whose only key is a tag is wrapped, so the dictionary {"$url": "x"} is written as
// {"$dictionary": {"$url": "x"}}. An object of two or more members is never taken as tagged.
constexpr std::string_view dataTag = "$data";
constexpr std::string_view urlTag = "$url";
constexpr std::string_view dateTag = "$date";
constexpr std::string_view dictionaryTag = "$dictionary";

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isTag(std::string_view key) {
    return key == dataTag || key == urlTag || key == dateTag || key == dictionaryTag;
}

// The number of `count` decimal digits at `text[at]`, or nullopt when one is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // Every call in defaultsDateFromText comes after its check that the text is 24 bytes long,
    // which keeps `at + count` inside the text. Example: "2026" gives 2026, and "20x6" gives
    // nullopt.
    int value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        if (text[index] < '0' || text[index] > '9') return std::nullopt;
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

// Writes the lowest `count` decimal digits of `value`, zero-padded, most significant first: 7 with
// count 3 gives "007", and any higher digits are dropped; `count` may be at most the 8 bytes of
// the buffer.
void appendDigits(std::string& text, long long value, int count) {
    char buffer[8];
    for (int index = count - 1; index >= 0; --index) {
        buffer[index] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text.append(buffer, static_cast<std::size_t>(count));
}

std::optional<Json> encoded(const DefaultsValue& value);

// One member that cannot be encoded, such as a non-finite double anywhere inside it, fails the
// whole object instead of being left out.
std::optional<Json> encodedMembers(const DefaultsDictionary& dictionary) {
    Json object = Json::object();
    for (const auto& [key, member] : dictionary) {
        std::optional<Json> json = encoded(member);
        if (!json) return std::nullopt;
        object[key] = std::move(*json);
    }
    return object;
}

std::optional<Json> encoded(const DefaultsValue& value) {
    if (const auto* truth = value.as<bool>()) return Json(*truth);
    if (const auto* whole = value.as<std::int64_t>()) return Json(*whole);
    if (const auto* real = value.as<double>()) {
        // JSON has no NaN or infinity; nlohmann would write them as null and lose the value.
        if (!std::isfinite(*real)) return std::nullopt;
        return Json(*real);
    }
    if (const auto* text = value.as<std::string>()) return Json(*text);
    if (const auto* data = value.as<DefaultsData>()) return Json{{dataTag, base64Encoded(data->bytes)}};
    if (const auto* url = value.as<DefaultsURL>()) return Json{{urlTag, url->text}};
    if (const auto* date = value.as<DefaultsDate>()) return Json{{dateTag, defaultsDateText(*date)}};
    if (const auto* elements = value.as<DefaultsArray>()) {
        Json array = Json::array();
        for (const DefaultsValue& element : *elements) {
            std::optional<Json> json = encoded(element);
            if (!json) return std::nullopt;
            array.push_back(std::move(*json));
        }
        return array;
    }
    const auto& dictionary = std::get<DefaultsDictionary>(value.storage());
    std::optional<Json> object = encodedMembers(dictionary);
    if (!object) return std::nullopt;
    // The test looks at the dictionary's own key, not at the encoded member; a single ordinary
    // key, or a tag among several keys, is written as a plain object.
    if (dictionary.size() == 1 && isTag(dictionary.begin()->first))
        return Json{{dictionaryTag, std::move(*object)}};
    return object;
}

std::optional<DefaultsValue> decoded(const Json& json);

// Members that decode to nothing (JSON null) are left out, so a key written as null is absent
// after reading.
DefaultsDictionary decodedMembers(const Json& object) {
    DefaultsDictionary dictionary;
    for (const auto& [key, member] : object.items()) {
        if (std::optional<DefaultsValue> value = decoded(member))
            dictionary.insert_or_assign(key, std::move(*value));
    }
    return dictionary;
}

// The value `json` holds; nullopt for null (and a non-finite number, which the parser refuses
// before it gets here). The recursion is bounded: texts that nest too deeply are refused before they are
// parsed.
std::optional<DefaultsValue> decoded(const Json& json) {
    switch (json.type()) {
        case Json::value_t::boolean:
            return DefaultsValue(json.get_ref<const Json::boolean_t&>());
        case Json::value_t::number_integer:
            return DefaultsValue(json.get_ref<const Json::number_integer_t&>());
        case Json::value_t::number_unsigned: {
            const auto number = json.get_ref<const Json::number_unsigned_t&>();
            // Values up to 2^63 - 1 stay whole numbers; 18446744073709551615 becomes a double
            // (2^64 after rounding) rather than being refused.
            if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return DefaultsValue(static_cast<std::int64_t>(number));
            return DefaultsValue(static_cast<double>(number));
        }
        case Json::value_t::number_float: {
            const double number = json.get_ref<const Json::number_float_t&>();
            if (!std::isfinite(number)) return std::nullopt;
            return DefaultsValue(number);
        }
        case Json::value_t::string:
            return DefaultsValue(json.get_ref<const Json::string_t&>());
        case Json::value_t::array: {
            DefaultsArray elements;
            elements.reserve(json.size());
            for (const Json& element : json) {
                // As with members, null elements are dropped: [1, null, 2] reads as [1, 2].
                if (std::optional<DefaultsValue> value = decoded(element))
                    elements.push_back(std::move(*value));
            }
            return DefaultsValue(std::move(elements));
        }
        case Json::value_t::object: {
            // A tag whose payload has the wrong type or does not decode, such as {"$date": 5} or a
            // "$data" text that is not base64, falls through and reads as a plain one-member
            // dictionary.
            if (json.size() == 1) {
                const auto only = json.begin();
                const std::string& key = only.key();
                const Json& member = only.value();
                if (key == dataTag && member.is_string()) {
                    if (auto bytes = base64Decoded(member.get_ref<const Json::string_t&>()))
                        return DefaultsValue(DefaultsData{std::move(*bytes)});
                } else if (key == urlTag && member.is_string()) {
                    return DefaultsValue(DefaultsURL{member.get_ref<const Json::string_t&>()});
                } else if (key == dateTag && member.is_string()) {
                    if (auto date = defaultsDateFromText(member.get_ref<const Json::string_t&>()))
                        return DefaultsValue(*date);
                } else if (key == dictionaryTag && member.is_object()) {
                    // Unwraps one level only: the members are decoded as ordinary members, so
                    // {"$dictionary": {"$url": "x"}} gives back the dictionary {"$url": "x"} that
                    // encoding wrapped.
                    return DefaultsValue(decodedMembers(member));
                }
            }
            return DefaultsValue(decodedMembers(json));
        }
        default:
            return std::nullopt;
    }
}

// nlohmann's parser is iterative, but the tree it builds is destroyed and walked recursively:
// refuse a text that nests beyond the limit before parsing it. Brackets inside strings are
// skipped.
bool nestsTooDeeply(std::string_view text, std::size_t limit = defaultsMaximumDepth) {
    // Each '[' or '{' outside a string raises the count, and the text is refused as soon as the
    // count passes `limit`; with a limit of 2, "[[[" is refused at its third bracket. A closer at
    // depth 0 is ignored, and no other part of the JSON grammar is checked.
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        if (inString) {
            if (character == '\\')
                ++index;
            else if (character == '"')
                inString = false;
        } else if (character == '"') {
            inString = true;
        } else if (character == '[' || character == '{') {
            if (++depth > limit) return true;
        } else if ((character == ']' || character == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

constexpr std::size_t noEnd = std::string_view::npos;

bool isBlank(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

// The index just after the closing quote of the string that opens at `text[at]`, or noEnd when
// the text ends first.
std::size_t stringEnd(std::string_view text, std::size_t at) {
    // `text[at]` must be the opening quote; a backslash skips the byte after it, so an escaped
    // quote does not end the string.
    for (std::size_t index = at + 1; index < text.size(); ++index) {
        if (text[index] == '\\')
            ++index;
        else if (text[index] == '"')
            return index + 1;
    }
    return noEnd;
}

// The index of the ',' or '}' that ends the member value starting at `text[at]` (brackets and
// strings inside it skipped), or noEnd when the text ends first. A counter, not recursion: any
// depth is walked in constant stack.
std::size_t valueEnd(std::string_view text, std::size_t at) {
    std::size_t depth = 0;
    for (std::size_t index = at; index < text.size(); ++index) {
        const char character = text[index];
        if (character == '"') {
            const std::size_t end = stringEnd(text, index);
            if (end == noEnd) return noEnd;
            index = end - 1;
        } else if (character == '[' || character == '{') {
            ++depth;
        } else if (character == ']' || character == '}') {
            // A ']' at depth 0 is passed over, and only a '}' at depth 0 ends the member, as the
            // end of its object. In {"x":[1,2]},"b" the inner commas sit at depth 1 or 2, so the
            // comma after the closing '}' is returned.
            if (depth > 0)
                --depth;
            else if (character == '}')
                return index;
        } else if (character == ',' && depth == 0) {
            return index;
        }
    }
    return noEnd;
}

}  // namespace

// Reads the members one at a time, so a damaged member costs only itself: each member that cannot
// be read adds to `lost`, and `damage` reports the first kind of damage met. A text that does not
// open with '{' after blanks comes back as an untouched result.
DefaultsRecoveredDocument recoverDefaultsDocument(std::string_view text) {
    DefaultsRecoveredDocument result;
    std::optional<DefaultsDamage> damage;
    const auto note = [&damage](DefaultsDamage found) {
        if (!damage) damage = found;
    };
    std::size_t index = 0;
    while (index < text.size() && isBlank(text[index]))
        ++index;
    if (index >= text.size() || text[index] != '{') return result;  // notAnObject
    ++index;
    for (;;) {
        while (index < text.size() && isBlank(text[index]))
            ++index;
        if (index >= text.size()) {
            note(DefaultsDamage::cutShort);
            break;
        }
        const char character = text[index];
        if (character == '}') break;  // the object ends; what follows is not read
        // Commas are skipped wherever they fall, so ",," or a leading comma costs nothing.
        if (character == ',') {
            ++index;
            continue;
        }
        if (character != '"') {  // a stray byte between members
            note(DefaultsDamage::invalidText);
            // Skipped one byte at a time, without counting a member as lost.
            ++index;
            continue;
        }
        const std::size_t nameEnd = stringEnd(text, index);
        // An unterminated name leaves `index` at noEnd, which the next check treats as the end of
        // the text: one member is lost, and the damage is cutShort.
        const std::string_view name = text.substr(index, nameEnd == noEnd ? noEnd : nameEnd - index);
        index = nameEnd;
        while (index < text.size() && isBlank(text[index]))
            ++index;
        if (index >= text.size()) {
            ++result.lost;
            note(DefaultsDamage::cutShort);
            break;
        }
        if (text[index] != ':') {
            ++result.lost;
            note(DefaultsDamage::invalidText);
            // `index` stays on the unexpected byte, and the next rounds skip it as stray text
            // until a comma, quote or '}' turns up: {"a" 1, "b": 2} loses "a" and keeps "b".
            continue;
        }
        const std::size_t valueStart = index + 1;
        // `index` is left on the ',' or '}' that ends the value, for the next round to handle.
        index = valueEnd(text, valueStart);
        if (index == noEnd) {  // runs to the end: a cut value may read as another one
            ++result.lost;
            note(DefaultsDamage::cutShort);
            break;
        }
        const std::string_view valueText = text.substr(valueStart, index - valueStart);
        // The member's value sits one level inside the document.
        if (nestsTooDeeply(valueText, defaultsMaximumDepth - 1)) {
            ++result.lost;
            note(DefaultsDamage::nestedTooDeeply);
            continue;
        }
        // The name is parsed as a JSON string so that its escapes are undone; the value text keeps
        // its surrounding blanks, which the parser skips, while an empty value, as in "a":, is
        // discarded.
        const Json nameJson = Json::parse(name, nullptr, /*allow_exceptions=*/false);
        const Json valueJson = Json::parse(valueText, nullptr, /*allow_exceptions=*/false);
        if (!nameJson.is_string() || valueJson.is_discarded()) {
            ++result.lost;
            note(DefaultsDamage::invalidText);
            continue;
        }
        // A null value is dropped without counting as lost, and a name repeated later in the text
        // replaces the earlier value.
        if (std::optional<DefaultsValue> value = decoded(valueJson))
            result.values.insert_or_assign(nameJson.get<std::string>(), std::move(*value));
    }
    // Every member read, yet the whole was refused: something after the object, or a stray comma.
    result.damage = damage.value_or(DefaultsDamage::invalidText);
    return result;
}

// Writes nothing for a non-finite double, for text that is not valid UTF-8, or for a result deeper
// than defaultsFromDocument accepts; otherwise the text is indented by two spaces and ends with a
// line feed.
std::optional<std::string> defaultsDocumentText(const DefaultsDictionary& values) {
    std::optional<Json> document = encodedMembers(values);
    if (!document) return std::nullopt;
    std::string text;
    try {
        // The strict handler throws on invalid UTF-8, where the others would change the text.
        text = document->dump(2, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
    // What could not be read back is not written.
    if (nestsTooDeeply(text)) return std::nullopt;
    text.push_back('\n');
    return text;
}

// All or nothing, unlike recoverDefaultsDocument: any syntax error, text after the object, or a
// top level other than an object gives nullopt.
std::optional<DefaultsDictionary> defaultsFromDocument(std::string_view text) {
    if (nestsTooDeeply(text)) return std::nullopt;
    const Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    return decodedMembers(document);
}

// Always UTC to the millisecond, as in "2026-12-13T05:20:00.125Z"; flooring to days keeps the time
// of day non-negative, so one millisecond before 1970 gives "1969-12-31T23:59:59.999Z".
std::string defaultsDateText(DefaultsDate date) {
    using namespace std::chrono;
    const sys_days day = floor<days>(date.time);
    const year_month_day calendar{day};
    const hh_mm_ss<milliseconds> time{date.time - day};
    std::string text;
    text.reserve(24);
    appendDigits(text, static_cast<int>(calendar.year()), 4);
    text.push_back('-');
    appendDigits(text, static_cast<unsigned>(calendar.month()), 2);
    text.push_back('-');
    appendDigits(text, static_cast<unsigned>(calendar.day()), 2);
    text.push_back('T');
    appendDigits(text, time.hours().count(), 2);
    text.push_back(':');
    appendDigits(text, time.minutes().count(), 2);
    text.push_back(':');
    appendDigits(text, time.seconds().count(), 2);
    text.push_back('.');
    appendDigits(text, time.subseconds().count(), 3);
    text.push_back('Z');
    return text;
}

// Accepts only the exact layout that defaultsDateText writes: 24 bytes, a 'Z' and no offset, three
// fraction digits, and no second 60.
std::optional<DefaultsDate> defaultsDateFromText(std::string_view text) {
    using namespace std::chrono;
    // 2026-12-13T05:20:00.125Z
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    const auto yearNumber = digits(text, 0, 4), monthNumber = digits(text, 5, 2),
               dayNumber = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    const auto millisecond = digits(text, 20, 3);
    if (!yearNumber || !monthNumber || !dayNumber || !hour || !minute || !second || !millisecond)
        return std::nullopt;
    // A date outside these years does not fit the nanosecond dates of the program.
    if (*yearNumber < 1678 || *yearNumber > 2261 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // Month and day are checked together by ok(): "2025-02-29" and "2026-04-31" are refused, and
    // so is a month of 0 or 13.
    const year_month_day calendar{year{*yearNumber}, month{static_cast<unsigned>(*monthNumber)},
                                  day{static_cast<unsigned>(*dayNumber)}};
    if (!calendar.ok()) return std::nullopt;
    return DefaultsDate{sys_days(calendar) + hours(*hour) + minutes(*minute) + std::chrono::seconds(*second) +
                        milliseconds(*millisecond)};
}

// Standard alphabet with '=' padding, four characters for each three bytes: "Man" gives "TWFu",
// "Ma" gives "TWE=", "M" gives "TQ==", and no bytes give "".
std::string base64Encoded(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[index]} << 16) |
                                    (std::uint32_t{bytes[index + 1]} << 8) | std::uint32_t{bytes[index + 2]};
        text.push_back(base64Alphabet[(group >> 18) & 63]);
        text.push_back(base64Alphabet[(group >> 12) & 63]);
        text.push_back(base64Alphabet[(group >> 6) & 63]);
        text.push_back(base64Alphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - index;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[index]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[index + 1]} << 8;
        text.push_back(base64Alphabet[(group >> 18) & 63]);
        text.push_back(base64Alphabet[(group >> 12) & 63]);
        text.push_back(rest == 2 ? base64Alphabet[(group >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

// Strict: the length must be a multiple of four, only alphabet bytes may appear (no blanks or line
// breaks), '=' only at the end of the last group, and the bits that padding leaves over must be
// zero, so "TR==" fails where "TQ==" reads as "M".
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text) {
    // 256 entries, with -1 for every byte outside the alphabet, '=' included; built once at
    // compile time.
    static constexpr auto sextets = [] {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        for (std::size_t index = 0; index < base64Alphabet.size(); ++index)
            table[static_cast<unsigned char>(base64Alphabet[index])] = static_cast<std::int8_t>(index);
        return table;
    }();
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        // Only the last group may carry padding; a '=' in any earlier group maps to -1 and fails
        // below.
        const std::size_t padding = last ? (text[index + 3] == '=') + (text[index + 2] == '=') : 0;
        if (padding == 1 && text[index + 2] == '=') return std::nullopt;  // "x=" before a sextet
        std::uint32_t group = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            if (offset >= 4 - padding) {
                group <<= 6;
                continue;
            }
            const std::int8_t sextet = sextets[static_cast<unsigned char>(text[index + offset])];
            if (sextet < 0) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(sextet);
        }
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return std::nullopt;
        // Two '=' leave one byte, one '=' leaves two, and none leaves three.
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

}  // namespace varnel
