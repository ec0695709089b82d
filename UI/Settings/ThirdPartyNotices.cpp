/*
 * Reads the notices file as raw bytes and accepts it only as UTF-8, then splits the text into
 * heading, paragraph, item and verbatim blocks. The small decoder codePointAt drives the helpers:
 * lines splits at line-break code points, trimmed strips space code points from both ends, and
 * isValidUTF8 looks for its malformed-byte marker. parse walks the lines once, holding a pending
 * paragraph and an optional open fence, and flushes the paragraph before any other kind of line
 * adds a block.
 */
#include "UI/Settings/ThirdPartyNotices.h"

#include <fstream>
#include <sstream>

namespace varnel::ThirdPartyNotices {

namespace {

// The code point that begins at `text[at]` and its length in bytes; a malformed byte counts as one
// byte standing for itself (it is never a line break or a space).
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    // A lead byte matching no pattern (a continuation byte, or 0xF8 and above) or a sequence cut
    // off by the end of the text yields the marker pair.
    if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
    // Keeps the lead's payload bits, which are 0x1F for two bytes, 0x0F for three and 0x07 for
    // four; C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return {value, length};
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A tab or a character of the Unicode space-separator category (Zs).
bool isSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = codePointAt(text, at);
        if (isLineBreak(c)) {
            // Each break ends a line on its own, so CR LF gives a line and then an empty one; a
            // multi-byte break is skipped whole by its length.
            result.push_back(text.substr(start, at - start));
            start = at + length;
        }
        at += length;
    }
    // The remainder is always added, so empty text gives one empty line and a trailing break gives
    // a trailing empty line.
    result.push_back(text.substr(start));
    return result;
}

std::string_view trimmed(std::string_view line) {
    std::size_t begin = 0;
    while (begin < line.size()) {
        const auto [c, length] = codePointAt(line, begin);
        if (!isSpace(c)) break;
        begin += length;
    }
    std::size_t end = begin;
    for (std::size_t at = begin; at < line.size();) {
        const auto [c, length] = codePointAt(line, at);
        at += length;
        if (!isSpace(c)) end = at;
    }
    return line.substr(begin, end - begin);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = codePointAt(text, at);
        // A genuine U+FFFD is three bytes long, so only the one-byte marker standing over a
        // non-ASCII byte counts as malformed.
        if (c == 0xFFFD && length == 1 && static_cast<unsigned char>(text[at]) >= 0x80) return false;
        at += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> load(const std::filesystem::path& folder) {
    // Binary mode keeps CR bytes so that lines can split at them.
    std::ifstream file(folder / std::filesystem::path(fileName), std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    // A missing file already failed above; an empty file passes as an empty text.
    if (file.bad()) return std::nullopt;
    std::string text = std::move(contents).str();
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

std::vector<Block> parse(std::string_view text) {
    std::vector<Block> blocks;
    std::vector<std::string> paragraph;
    std::optional<std::vector<std::string>> fence;
    const auto flush = [&] {
        if (!paragraph.empty()) blocks.push_back(Block::paragraph(joined(paragraph, " ")));
        paragraph.clear();
    };
    for (const std::string_view raw : lines(text)) {
        if (fence) {
            if (raw.starts_with("```")) {
                blocks.push_back(Block::verbatim(joined(*fence, "\n")));
                fence.reset();
            } else {
                fence->emplace_back(raw);
            }
            continue;
        }
        const std::string_view line = trimmed(raw);
        // Only the opener is trimmed, so an indented fence opens, and anything after the backticks
        // is dropped.
        if (line.starts_with("```")) {
            flush();
            fence.emplace();
        } else if (line.empty() || line.starts_with("# ")) {
            flush();
        } else if (line.starts_with("#")) {
            flush();
            const std::size_t start = line.find_first_not_of('#');
            blocks.push_back(Block::heading(
                std::string(trimmed(start == std::string_view::npos ? "" : line.substr(start)))));
        } else if (line.starts_with("- ") || line.starts_with("* ")) {
            flush();
            blocks.push_back(Block::item(std::string(line.substr(2))));
        } else if (paragraph.empty() && !blocks.empty() && blocks.back().kind == Block::Kind::item &&
                   raw.starts_with(" ")) {
            // A blank line flushes an empty paragraph and leaves the last block alone, so
            // continuation crosses blank lines; only an ASCII space at the raw line's first
            // character qualifies.
            blocks.back().text += " ";
            blocks.back().text += line;
        } else {
            paragraph.emplace_back(line);
        }
    }
    // The paragraph is already empty while a fence is open, because opening the fence flushed it.
    if (fence) blocks.push_back(Block::verbatim(joined(*fence, "\n")));
    flush();
    return blocks;
}

}  // namespace varnel::ThirdPartyNotices
