/*
 * Parses an XML property list from bytes into a DefaultsValue with a recursive reader that moves
 * one shared position, at_, forward through a string_view. read checks the UTF-8, steps over a
 * byte-order mark and the prolog, then requires exactly one value inside a plist element, with
 * nothing after it but blanks, comments and processing instructions. Tags, attributes, comments
 * and text are consumed by advancing at_, and a malformed piece makes the whole read yield
 * nullopt. A PropertyListBudget is charged for each value, dictionary key and text length, and a
 * depth limit bounds nesting.
 */
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "Foundation/DefaultsDocument.h"
#include "Foundation/PropertyListBudget.h"
#include "Foundation/PropertyListReader.h"
#include "Foundation/UTF8.h"

// The XML form, as its writers lay it out (one value per element, whitespace between elements):
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE plist PUBLIC "…" "…">
//   <plist version="1.0"><dict><key>name</key><string>text</string>…</dict></plist>
// with <integer> in decimal (or hexadecimal after "0x"), <real> as a decimal number, "inf" or
// "nan", <date> as "YYYY-MM-DDTHH:MM:SSZ", and <data> as base64 that may be broken by whitespace.
// This reader takes the document as UTF-8 only and checks it is valid UTF-8 first; it skips
// comments, processing instructions and attributes, and reads CDATA sections inside text.

namespace varnel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ASCII letters, digits and "_-.:" only, so a non-ASCII byte ends a name, and the tag holding it
// is then refused.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

/// Whether `c` may appear in an XML document (XML 1.0, production 2).
bool isXMLCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Hexadecimal needs a digit after "0x" and is read unsigned, so "0x" alone, "0x-5" and "-0x10" are
// refused; decimal strips one leading "+", which from_chars does not take, and refuses a second
// sign, so "+42" gives 42 and "+-1" fails.
std::optional<DefaultsValue> integerValue(std::string_view text) {
    text = trimmed(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
        if (error != std::errc() || stop != end) return std::nullopt;
        return unsignedIntegerValue(value);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    const char* end = text.data() + text.size();
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && stop == end) return DefaultsValue(value);
    // Above the signed range: the unsigned 64-bit numbers still read, as doubles.
    std::uint64_t large = 0;
    const auto [largeStop, largeError] = std::from_chars(text.data(), end, large);
    if (largeError != std::errc() || largeStop != end) return std::nullopt;
    return unsignedIntegerValue(large);
}

// Uses the same single-"+" rule as integerValue; from_chars also reads "inf" and "nan", and a
// number beyond double's range fails with result_out_of_range.
std::optional<DefaultsValue> realValue(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    const char* end = text.data() + text.size();
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return DefaultsValue(value);
}

/// The seconds since 1970 of a date written "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::optional<DefaultsValue> dateValue(std::string_view text) {
    text = trimmed(text);
    // The layout is fixed at twenty characters with separators at set offsets, so neither
    // fractional seconds nor a time-zone offset is accepted.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        const char* end = text.data() + at + length;
        const auto [stop, error] = std::from_chars(text.data() + at, end, value);
        // from_chars takes a leading minus for int, so a sign at the start of a field is refused
        // here; a month written "-1" fails.
        if (error != std::errc() || stop != end || text[at] == '-' || text[at] == '+') return std::nullopt;
        return value;
    };
    const auto year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const auto hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                                           std::chrono::day(*day)};
    // year_month_day::ok rejects impossible days such as the 31st of a 30-day month, and a second
    // of 60 is refused too.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    // The result is days since the epoch times 86,400 plus the time of day: a day count of 2 at
    // 00:01:05 gives 172,800 + 65 = 172,865.
    return DefaultsValue(static_cast<double>(days) * 86'400.0 + *hour * 3600.0 + *minute * 60.0 + *second);
}

// Whitespace may break the base64 anywhere, so it is dropped before decoding; a decoding failure
// makes the element invalid.
std::optional<DefaultsValue> dataValue(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (const char c : text)
        if (!isBlank(c)) compact += c;
    std::optional<std::vector<std::uint8_t>> bytes = base64Decoded(compact);
    if (!bytes) return std::nullopt;
    return DefaultsValue(DefaultsData{std::move(*bytes)});
}

// Reads one document from front to back. Each method moves at_ past what it consumed and reports
// failure as false or nullopt; the position is then not restored, and the reader is abandoned.
class XMLReader {
public:
    explicit XMLReader(std::string_view text) : text_(text) {}

    std::optional<DefaultsValue> read() {
        // Validity is checked over the whole text first, so the byte-wise scans that follow only
        // ever meet well-formed sequences.
        if (!isValidUTF8(text_)) return std::nullopt;
        if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
        if (!skipProlog()) return std::nullopt;
        const std::optional<Tag> plist = tag();
        // The root must be an opening, non-empty plist tag: "<plist/>" is refused, and attributes
        // such as version are skipped unread.
        if (!plist || plist->closing || plist->empty || plist->name != "plist") return std::nullopt;
        std::optional<DefaultsValue> result = nextValue(0);
        // After the one value, only the closing plist tag may follow, then blanks, comments and
        // processing instructions up to the very end.
        if (!result || !closes("plist") || !skipMisc() || at_ != text_.size()) return std::nullopt;
        return result;
    }

private:
    // name is a view into text_, so a Tag holds only as long as the document does.
    struct Tag {
        std::string_view name;
        bool closing = false;
        /// Written "<name/>": no content and no closing tag.
        bool empty = false;
    };

    bool startsWith(std::string_view prefix) const { return text_.substr(at_).starts_with(prefix); }

    /// Moves past `terminator`, which must come; false when it does not.
    bool skipPast(std::string_view terminator) {
        const std::size_t found = text_.find(terminator, at_);
        if (found == std::string_view::npos) return false;
        at_ = found + terminator.size();
        return true;
    }

    void skipBlanks() {
        while (at_ < text_.size() && isBlank(text_[at_]))
            ++at_;
    }

    /// Skips blanks, comments and processing instructions; false on one left open.
    bool skipMisc() {
        // Loops because blanks, comments and processing instructions may alternate any number of
        // times.
        for (;;) {
            skipBlanks();
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return false;
            } else {
                return true;
            }
        }
    }

    /// Skips what may come before the root element, the document type included. A document type
    /// with declarations of its own ("[…]") is refused: its entities are not expanded here.
    bool skipProlog() {
        for (;;) {
            if (!skipMisc()) return false;
            // Each pass after a document type goes back through skipMisc, so comments may stand
            // both before and after it.
            if (!startsWith("<!DOCTYPE")) return true;
            char quote = 0;
            // Quotes are tracked so that a '>' or '[' inside a quoted identifier neither ends nor
            // rejects the declaration; running off the end fails.
            for (at_ += 9;; ++at_) {
                if (at_ == text_.size()) return false;
                const char c = text_[at_];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    return false;
                } else if (c == '>') {
                    ++at_;
                    break;
                }
            }
        }
    }

    /// The tag at the reading position, attributes skipped.
    std::optional<Tag> tag() {
        if (!startsWith("<")) return std::nullopt;
        Tag t;
        ++at_;
        if (startsWith("/")) {
            t.closing = true;
            ++at_;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && isNameCharacter(text_[at_]))
            ++at_;
        t.name = text_.substr(start, at_ - start);
        // An empty name, as in "<>" or "< plist>", is refused.
        if (t.name.empty()) return std::nullopt;
        for (;;) {
            skipBlanks();
            if (at_ == text_.size()) return std::nullopt;
            if (text_[at_] == '>') {
                ++at_;
                return t;
            }
            // Only an opening tag may end in "/>"; a closing tag with anything but blanks before
            // its '>' is refused.
            if (!t.closing && startsWith("/>")) {
                at_ += 2;
                t.empty = true;
                return t;
            }
            if (t.closing || !skipAttribute()) return std::nullopt;
        }
    }

    bool skipAttribute() {
        const std::size_t start = at_;
        while (at_ < text_.size() && isNameCharacter(text_[at_]))
            ++at_;
        // An attribute must be a name, optional blanks, '=', optional blanks and a quoted value;
        // the value is skipped unread and may not contain '<'.
        if (at_ == start) return false;
        skipBlanks();
        if (!startsWith("=")) return false;
        ++at_;
        skipBlanks();
        if (at_ == text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
        const char quote = text_[at_++];
        const std::size_t end = text_.find(quote, at_);
        if (end == std::string_view::npos || text_.substr(at_, end - at_).find('<') != std::string_view::npos)
            return false;
        at_ = end + 1;
        return true;
    }

    /// Whether the next tag, after blanks and comments, closes element `name`.
    bool closes(std::string_view name) {
        if (!skipMisc()) return false;
        const std::optional<Tag> t = tag();
        return t && t->closing && t->name == name;
    }

    /// The text of element `name` up to its closing tag: entities and character references
    /// replaced, CDATA sections taken as they are, comments left out, line ends made "\n".
    std::optional<std::string> content(std::string_view name) {
        std::string out;
        for (;;) {
            // Reaching the end before the closing tag fails the whole element.
            if (at_ == text_.size()) return std::nullopt;
            const char c = text_[at_];
            if (c == '<') {
                if (startsWith("<!--")) {
                    if (!skipPast("-->")) return std::nullopt;
                } else if (startsWith("<![CDATA[")) {
                    const std::size_t start = at_ + 9;
                    if (!skipPast("]]>")) return std::nullopt;
                    // at_ - 3 - start is the CDATA body without its "]]>"; its line ends are
                    // normalised like other text, but no references in it are replaced.
                    appendText(out, text_.substr(start, at_ - 3 - start));
                } else {
                    const std::optional<Tag> t = tag();
                    // Any tag other than this element's own closing tag is refused, so a string
                    // can hold no nested elements.
                    if (!t || !t->closing || t->name != name) return std::nullopt;
                    // The decoded length is charged to the budget once the element ends, and a
                    // refusal fails the read.
                    if (!budget_.takeBytes(out.size())) return std::nullopt;
                    return out;
                }
            } else if (c == '&') {
                if (!reference(out)) return std::nullopt;
            } else {
                // A run of plain text goes up to the next '<' or '&', or to the end when
                // find_first_of returns npos.
                const std::size_t end = std::min(text_.find_first_of("<&", at_), text_.size());
                appendText(out, text_.substr(at_, end - at_));
                at_ = end;
            }
        }
    }

    /// Appends `text` with its line ends ("\r\n" and a lone "\r") made "\n", as XML reads them.
    static void appendText(std::string& out, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\r') {
                out += text[i];
            } else {
                out += '\n';
                // For example, "a\r\nb\rc" becomes "a\nb\nc".
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            }
        }
    }

    /// Appends what the entity or character reference at the reading position stands for.
    bool reference(std::string& out) {
        // Without a ';' the reference fails. The name is everything between '&' and the ';', and
        // the position moves past it before the name is checked.
        const std::size_t end = text_.find(';', at_);
        if (end == std::string_view::npos) return false;
        const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        static constexpr std::pair<std::string_view, char> predefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, character] : predefined) {
            if (name == entity) {
                out += character;
                return true;
            }
        }
        // Named entities other than the five predefined ones are refused, since no document type
        // may declare more here.
        if (name.size() < 2 || name[0] != '#') return false;
        // Only a lowercase 'x' marks hexadecimal: "&#x41;" reads 0x41, while "&#X41;" fails
        // because 'X' is not a decimal digit.
        const bool hexadecimal = name[1] == 'x';
        const std::string_view digits = name.substr(hexadecimal ? 2 : 1);
        std::uint32_t codePoint = 0;
        const char* digitsEnd = digits.data() + digits.size();
        const auto [stop, error] =
            std::from_chars(digits.data(), digitsEnd, codePoint, hexadecimal ? 16 : 10);
        // Empty digits, trailing characters, a value too large for 32 bits and code points XML
        // forbids, such as 0 or a surrogate, all fail.
        if (digits.empty() || error != std::errc() || stop != digitsEnd || !isXMLCharacter(codePoint))
            return false;
        appendUTF8(out, codePoint);
        return true;
    }

    /// The value whose element comes next, after blanks and comments.
    std::optional<DefaultsValue> nextValue(std::size_t depth) {
        if (!skipMisc()) return std::nullopt;
        const std::optional<Tag> t = tag();
        if (!t || t->closing) return std::nullopt;
        return value(*t, depth);
    }

    /// The value of the element that `t` opens; `depth` counts the containers around it.
    std::optional<DefaultsValue> value(const Tag& t, std::size_t depth) {
        // Every element is charged to the budget before it is read, containers included.
        if (!budget_.takeValues()) return std::nullopt;
        if (t.name == "dict" || t.name == "array") {
            // depth counts the enclosing containers; a new container at the limit is refused
            // before descending, which bounds the recursion.
            if (depth >= PropertyListLimits::depth) return std::nullopt;
            if (t.name == "dict") return dictionary(t.empty, depth);
            return array(t.empty, depth);
        }
        if (t.name == "true" || t.name == "false") {
            // "<true/>" stands alone, while "<true>" needs its closing tag next, with only blanks,
            // comments or processing instructions between.
            if (!t.empty && !closes(t.name)) return std::nullopt;
            return DefaultsValue(t.name == "true");
        }
        // A self-closing scalar has empty text: "<string/>" gives an empty string, while
        // "<integer/>" fails to parse.
        std::optional<std::string> text = t.empty ? std::string() : content(t.name);
        if (!text) return std::nullopt;
        if (t.name == "string") return DefaultsValue(std::move(*text));
        if (t.name == "integer") return integerValue(*text);
        if (t.name == "real") return realValue(*text);
        if (t.name == "date") return dateValue(*text);
        if (t.name == "data") return dataValue(*text);
        return std::nullopt;
    }

    std::optional<DefaultsValue> array(bool empty, std::size_t depth) {
        DefaultsArray elements;
        // Elements are read until the closing tag; a closing tag with any other name fails.
        while (!empty) {
            if (!skipMisc()) return std::nullopt;
            const std::optional<Tag> t = tag();
            if (!t) return std::nullopt;
            if (t->closing) {
                if (t->name != "array") return std::nullopt;
                break;
            }
            std::optional<DefaultsValue> element = value(*t, depth + 1);
            if (!element) return std::nullopt;
            elements.push_back(std::move(*element));
        }
        return DefaultsValue(std::move(elements));
    }

    std::optional<DefaultsValue> dictionary(bool empty, std::size_t depth) {
        DefaultsDictionary members;
        while (!empty) {
            if (!skipMisc()) return std::nullopt;
            const std::optional<Tag> t = tag();
            if (!t) return std::nullopt;
            if (t->closing) {
                if (t->name != "dict") return std::nullopt;
                break;
            }
            // Each member must start with a key element, which is charged to the budget like a
            // value.
            if (t->name != "key" || !budget_.takeValues()) return std::nullopt;
            std::optional<std::string> name = t->empty ? std::string() : content("key");
            if (!name) return std::nullopt;
            // The value follows the key after blanks and comments; a closing tag in its place
            // fails.
            std::optional<DefaultsValue> member = nextValue(depth + 1);
            // A repeated key fails the read instead of replacing the earlier member.
            if (!member || !members.emplace(std::move(*name), std::move(*member)).second) return std::nullopt;
        }
        return std::optional<DefaultsValue>(std::in_place, std::move(members));
    }

    // A view of the caller's bytes, which must outlive the reader.
    std::string_view text_;
    std::size_t at_ = 0;
    // One budget per reader, so the limits apply to the whole document.
    PropertyListBudget budget_;
};

}  // namespace

std::optional<DefaultsValue> readXMLPropertyList(std::span<const std::uint8_t> bytes) {
    // The bytes are viewed as chars without copying, and the temporary reader gives each call its
    // own position and budget.
    return XMLReader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).read();
}

}  // namespace varnel
