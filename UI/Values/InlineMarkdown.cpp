/*
 * Parses inline Markdown into styled runs with one Parser per call. Parser::parse walks a slice of
 * the text and hands plain stretches to append. It recurses into emphasis, strikethrough and link
 * labels, each time with a copy of the current style. Beforehand, the constructor records the last
 * closing run of each of '*', '_' and '~', so findCloser can give up at once for later openers. A
 * look-ahead budget is shared by codeSpanEnd, findCloser and link; once it is spent, unmatched
 * markup stays as written.
 */
#include "UI/Values/InlineMarkdown.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

namespace varnel::InlineMarkdown {
namespace {

// Emphasis nested deeper than this is shown as written: a text of a thousand openers must not
// exhaust the stack.
constexpr int maximumDepth = 24;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// ASCII punctuation only: bytes of other characters count as letters.
bool isPunctuation(char c) {
    // The < 0x80 test keeps UTF-8 bytes out of punctuation, and the cast keeps high bytes from
    // reaching std::ispunct as negative values.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && std::ispunct(byte) != 0;
}

// Compares every field but the text, so append can extend the previous run when only the text
// would differ.
bool sameStyle(const Run& a, const Run& b) {
    return a.strong == b.strong && a.emphasis == b.emphasis && a.code == b.code &&
           a.strikethrough == b.strikethrough && a.link == b.link;
}

// The label's bounds (labelEnd exclusive), the unescaped address, and the position just past the
// closing ')'. A title is checked but not kept.
struct Link {
    std::size_t labelBegin = 0;
    std::size_t labelEnd = 0;
    std::string address;
    std::size_t end = 0;
};

// One Parser serves one parse of one text: the budget and the runs are never reset.
class Parser {
public:
    // Allows 64 look-ahead steps per byte plus 4096; a 10-byte text gets 4736.
    explicit Parser(std::string_view text) : text_(text), budget_(64 * text.size() + 4096) {
        for (const char mark : marks)
            lastCloser_[index(mark)] = findLastCloser(mark);
    }

    // `literal` marks where pending plain text starts. A matched construct flushes up to its start
    // and moves both i and literal past itself. A failed match only advances i, so its characters
    // stay in the pending text.
    void parse(std::size_t begin, std::size_t end, const Run& style, int depth) {
        std::size_t literal = begin;
        std::size_t i = begin;
        const auto flush = [&](std::size_t upTo) {
            if (upTo > literal) append(style, text_.substr(literal, upTo - literal));
        };
        while (i < end) {
            const char c = text_[i];
            // Only ASCII punctuation or a line break can be escaped; before anything else the
            // backslash stays as text.
            if (c == '\\' && i + 1 < end && (isPunctuation(text_[i + 1]) || text_[i + 1] == '\n')) {
                flush(i);
                literal = i + 1;  // the escaped character (or the line break) stays as text
                i += 2;
            } else if (c == '`') {
                // An unmatched backtick run is skipped whole, so its tail is never tried as a
                // shorter opener.
                const std::size_t ticks = runLength(i, end);
                if (const std::size_t after = codeSpanEnd(i, end); after != 0) {
                    flush(i);
                    Run code = style;
                    code.code = true;
                    append(code, codeContent(text_.substr(i + ticks, after - ticks - (i + ticks))));
                    i = literal = after;
                } else {
                    i += ticks;
                }
            } else if (c == '!' && i + 1 < end && text_[i + 1] == '[') {
                // The '[' is what gets parsed, so images share link syntax; a failed image leaves
                // '!' as text and lets '[' be tried as a link next.
                if (const auto image = link(i + 1, end)) {
                    flush(i);  // an image gives nothing
                    i = literal = image->end;
                } else {
                    ++i;
                }
            } else if (c == '[' && !style.link) {
                if (const auto found = link(i, end)) {
                    flush(i);
                    Run linked = style;
                    linked.link = found->address;
                    // The label is parsed again so it can carry emphasis and code, all of it
                    // carrying the address.
                    parse(found->labelBegin, found->labelEnd, linked, depth + 1);
                    i = literal = found->end;
                } else {
                    ++i;
                }
            } else if (c == '<' && !style.link) {
                if (const std::size_t after = autolinkEnd(i, end); after != 0) {
                    flush(i);
                    Run linked = style;
                    linked.link = std::string(text_.substr(i + 1, after - i - 2));
                    append(linked, *linked.link);
                    i = literal = after;
                } else {
                    ++i;
                }
            } else if (c == '*' || c == '_' || c == '~') {
                // An opener is tried only below maximumDepth; otherwise the whole run stays as
                // text.
                const std::size_t length = runLength(i, end);
                const std::size_t closer = depth < maximumDepth && opens(c, i, length)
                                               ? findCloser(i + length, end, c)
                                               : std::string_view::npos;
                if (closer == std::string_view::npos) {
                    i += length;
                    continue;
                }
                // For '*' and '_' the shorter of the two runs is used. For '***a*', length 3 and
                // used 1, so '**' is flushed as text and 'a' gets emphasis.
                const std::size_t used = c == '~' ? 2 : std::min(length, runLength(closer, end));
                flush(i + length - used);  // what the closer cannot match stays as written
                Run inner = style;
                if (c == '~') {
                    inner.strikethrough = true;
                } else {
                    // A used count of 1 gives emphasis, 2 gives strong and 3 gives both. Flags
                    // from an outer style are kept.
                    inner.emphasis = inner.emphasis || used != 2;
                    inner.strong = inner.strong || used >= 2;
                }
                parse(i + length, closer, inner, depth + 1);
                // Characters of the closing run left past closer + used are read again by the
                // loop.
                i = literal = closer + used;
            } else {
                ++i;
            }
        }
        flush(end);
    }

    std::vector<Run> runs;

private:
    static constexpr std::array<char, 3> marks{'*', '_', '~'};
    // Only the three marks are ever passed; anything else would map to the '~' slot.
    static std::size_t index(char mark) { return mark == '*' ? 0 : mark == '_' ? 1 : 2; }

    // Neighbouring runs therefore always differ in style.
    void append(const Run& style, std::string_view piece) {
        if (piece.empty()) return;
        if (!runs.empty() && sameStyle(runs.back(), style)) {
            runs.back().text += piece;
            return;
        }
        Run run = style;
        run.text = std::string(piece);
        runs.push_back(std::move(run));
    }

    // Positions outside the text read as a space, so the text's ends count as whitespace for
    // flanking.
    char at(std::size_t position) const { return position < text_.size() ? text_[position] : ' '; }
    char before(std::size_t position) const { return position == 0 ? ' ' : text_[position - 1]; }

    std::size_t runLength(std::size_t position, std::size_t end) const {
        std::size_t length = 0;
        while (position + length < end && text_[position + length] == text_[position])
            ++length;
        return length;
    }

    // Whether a run of delimiters may open or close emphasis: it must touch the text it surrounds,
    // and "_" never does so inside a word.
    bool leftFlanking(std::size_t position, std::size_t length) const {
        // In 'a*b', the run is both left- and right-flanking, since neither neighbour is space or
        // punctuation.
        const char next = at(position + length);
        const char previous = before(position);
        return !isSpace(next) && (!isPunctuation(next) || isSpace(previous) || isPunctuation(previous));
    }
    bool rightFlanking(std::size_t position, std::size_t length) const {
        const char next = at(position + length);
        const char previous = before(position);
        return !isSpace(previous) && (!isPunctuation(previous) || isSpace(next) || isPunctuation(next));
    }
    // '~' works only as exactly two. Longer '*' or '_' runs are never used, so '****x****' stays
    // text.
    bool usable(char mark, std::size_t length) const { return mark == '~' ? length == 2 : length <= 3; }
    // An '_' run flanked on both sides opens only after punctuation, so 'snake_case' keeps its
    // underscore.
    bool opens(char mark, std::size_t position, std::size_t length) const {
        if (!usable(mark, length) || !leftFlanking(position, length)) return false;
        return mark != '_' || !rightFlanking(position, length) || isPunctuation(before(position));
    }
    bool closes(char mark, std::size_t position, std::size_t length) const {
        if (!usable(mark, length) || !rightFlanking(position, length)) return false;
        return mark != '_' || !leftFlanking(position, length) || isPunctuation(at(position + length));
    }

    // The end of the code span opening at `position`, or 0 when its backticks are never matched.
    std::size_t codeSpanEnd(std::size_t position, std::size_t end) {
        // Shorter or longer backtick runs are skipped whole, so '``a`b``' closes at the final
        // pair. Running out of budget reports no match.
        const std::size_t ticks = runLength(position, end);
        for (std::size_t j = position + ticks; j < end;) {
            if (!spend()) return 0;
            if (text_[j] != '`') {
                ++j;
                continue;
            }
            const std::size_t closing = runLength(j, end);
            if (closing == ticks) return j + closing;
            j += closing;
        }
        return 0;
    }

    // ' a ' becomes 'a', while an all-space content such as '  ' stays as it is.
    static std::string_view codeContent(std::string_view content) {
        const bool blank = std::all_of(content.begin(), content.end(), [](char c) { return c == ' '; });
        if (!blank && content.size() >= 2 && content.front() == ' ' && content.back() == ' ')
            return content.substr(1, content.size() - 2);
        return content;
    }

    // Scans the whole text once per mark, so the result serves every recursive call.
    std::size_t findLastCloser(char mark) const {
        std::size_t last = std::string_view::npos;
        for (std::size_t j = 0; j < text_.size();) {
            if (text_[j] != mark) {
                ++j;
                continue;
            }
            const std::size_t length = runLength(j, text_.size());
            if (closes(mark, j, length)) last = j;
            j += length;
        }
        return last;
    }

    // Whether the parse may still look ahead: it stops matching (and shows the rest as written) once
    // it has looked ahead 64 times the text's length, so no text takes more than linear time.
    bool spend() {
        if (budget_ == 0) return false;
        --budget_;
        return true;
    }

    // The closing run for an opener ending at `from`: closers first match the inner openers of the
    // same mark, and code spans and escapes hide what they hold.
    std::size_t findCloser(std::size_t from, std::size_t end, char mark) {
        const std::size_t last = lastCloser_[index(mark)];
        // Without a closer at or after `from`, no scan is needed; a text full of unclosed openers
        // stays linear.
        if (last == std::string_view::npos || from > last) return std::string_view::npos;
        // Counts nested openers of the same mark. In '*a *b* c*', the inner pair balances, so the
        // outer opener matches the last '*'.
        std::size_t inner = 0;
        for (std::size_t j = from; j < end;) {
            if (!spend()) return std::string_view::npos;
            const char c = text_[j];
            // Skips the escaped byte, so an escaped mark never closes.
            if (c == '\\') {
                j += 2;
            } else if (c == '`') {
                const std::size_t after = codeSpanEnd(j, end);
                j = after != 0 ? after : j + runLength(j, end);
            } else if (c == mark) {
                const std::size_t length = runLength(j, end);
                if (closes(mark, j, length)) {
                    if (inner == 0) return j;
                    --inner;
                } else if (opens(mark, j, length)) {
                    ++inner;
                }
                j += length;
            } else {
                ++j;
            }
        }
        return std::string_view::npos;
    }

    // "[label](address "title")" from `position`, or none.
    std::optional<Link> link(std::size_t position, std::size_t end) {
        // Finds the ']' balancing the opening '[' by counting nested brackets, skipping escapes
        // and code spans.
        Link found;
        found.labelBegin = position + 1;
        int nesting = 1;
        std::size_t j = position + 1;
        for (; j < end; ++j) {
            if (!spend()) return std::nullopt;
            const char c = text_[j];
            if (c == '\\') {
                ++j;
            } else if (c == '`') {
                const std::size_t after = codeSpanEnd(j, end);
                // The loop's ++j then lands just past the span.
                if (after != 0) j = after - 1;
            } else if (c == '[') {
                ++nesting;
            } else if (c == ']' && --nesting == 0) {
                break;
            }
        }
        if (j >= end || j + 1 >= end || text_[j + 1] != '(') return std::nullopt;
        found.labelEnd = j;
        j += 2;
        const auto skipSpace = [&] {
            while (j < end && isSpace(text_[j]))
                ++j;
        };
        skipSpace();
        // An address in angle brackets may hold spaces but fails on a line break or another '<'
        // before '>'.
        if (j < end && text_[j] == '<') {
            const std::size_t close = text_.find_first_of(">\n<", j + 1);
            if (close == std::string_view::npos || close >= end || text_[close] != '>') return std::nullopt;
            found.address = std::string(text_.substr(j + 1, close - j - 1));
            j = close + 1;
        } else {
            // Balanced parentheses stay in the address, and a control byte rejects the link.
            // 'a(b)c)' gives the address 'a(b)c'.
            int parentheses = 0;
            for (; j < end && !isSpace(text_[j]); ++j) {
                const char c = text_[j];
                if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
                if (c == '\\' && j + 1 < end && isPunctuation(text_[j + 1])) {
                    found.address += text_[++j];
                    continue;
                }
                if (c == '(') ++parentheses;
                if (c == ')' && parentheses-- == 0) break;
                found.address += c;
            }
        }
        const std::size_t afterAddress = j;
        skipSpace();
        // A title needs whitespace before it and may use double quotes, single quotes or
        // parentheses.
        if (j < end && j > afterAddress && (text_[j] == '"' || text_[j] == '\'' || text_[j] == '(')) {
            const char close = text_[j] == '(' ? ')' : text_[j];
            for (++j; j < end && text_[j] != close; ++j)
                if (text_[j] == '\\') ++j;
            if (j >= end) return std::nullopt;
            ++j;
            skipSpace();
        }
        // Any other byte rejects the link, and parse then treats the '[' as text.
        if (j >= end || text_[j] != ')') return std::nullopt;
        found.end = j + 1;
        return found;
    }

    // "<scheme:address>" from `position`: the end past ">", or 0.
    std::size_t autolinkEnd(std::size_t position, std::size_t end) const {
        // The scheme must be 2 to 32 letters, digits, '+', '.' or '-', starting with a letter.
        // '<ab:cd>' matches, but '<a:b>' does not.
        std::size_t j = position + 1;
        if (j >= end || std::isalpha(static_cast<unsigned char>(text_[j])) == 0) return 0;
        const std::size_t schemeBegin = j;
        while (j < end && (std::isalnum(static_cast<unsigned char>(text_[j])) != 0 || text_[j] == '+' ||
                           text_[j] == '.' || text_[j] == '-'))
            ++j;
        if (j - schemeBegin < 2 || j - schemeBegin > 32 || j >= end || text_[j] != ':') return 0;
        for (++j; j < end; ++j) {
            const char c = text_[j];
            if (c == '>') return j + 1;
            if (c == '<' || isSpace(c) || static_cast<unsigned char>(c) < 0x20) return 0;
        }
        return 0;
    }

    // Views the caller's text, which must outlive the Parser.
    std::string_view text_;
    // Per mark, the start of its last closing run, or npos.
    std::array<std::size_t, 3> lastCloser_{};
    std::size_t budget_ = 0;
};

}  // namespace

// An empty text gives no runs: the loop never runs and append drops empty pieces.
std::vector<Run> parse(std::string_view text) {
    Parser parser(text);
    parser.parse(0, text.size(), Run{}, 0);
    return std::move(parser.runs);
}

// Joins the runs' texts in order, dropping styles and links; no runs give an empty string.
std::string plainText(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

}  // namespace varnel::InlineMarkdown
