// The licence notices' block rules over the cases where a parser goes wrong (headings, joined
// paragraphs, item continuation, fences, CRLF, the other line breaks, Unicode spaces), and reading
// the file.
#include "UI/Settings/ThirdPartyNotices.h"

#include <gtest/gtest.h>

#include <fstream>

namespace varnel {
namespace third_party_notices_tests {

using namespace ThirdPartyNotices;

}  // namespace third_party_notices_tests

namespace ThirdPartyNotices {
// Blocks as readable text in failures.
void PrintTo(const Block& block, std::ostream* out) {
    // The names follow the order of Block::Kind's enumerators because the enum value is the index;
    // gtest finds this PrintTo by argument-dependent lookup since it sits in Block's own
    // namespace.
    static constexpr const char* kinds[] = {"heading", "paragraph", "item", "verbatim"};
    *out << kinds[static_cast<int>(block.kind)] << "(\"" << block.text << "\")";
}
}  // namespace ThirdPartyNotices

namespace third_party_notices_tests {

// Each case parses its text and compares the whole vector with Block's defaulted equality, so
// kind, text, count and order must all match.
TEST(ThirdPartyNotices, ParseTable) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Block> blocks;
    };
    // In the CRLF case the lines are a, empty, b, empty, fence, empty, v, empty, w, empty, fence;
    // the empty lines end the paragraphs, and the five lines inside the fence join into a line
    // feed, v, two line feeds, w and a line feed.
    const Case cases[] = {
        {"empty text", "", {}},
        {"first-level heading dropped", "# Title\nText", {Block::paragraph("Text")}},
        {"second and third level", "## Qt\n### ICU  ", {Block::heading("Qt"), Block::heading("ICU")}},
        {"number sign without a space", "#x y", {Block::heading("x y")}},
        {"number signs only", "###", {Block::heading("")}},
        {"lines joined, trimmed",
         "  one \ntwo\t\n\nthree",
         {Block::paragraph("one two"), Block::paragraph("three")}},
        {"heading ends a paragraph",
         "a\n## H\nb",
         {Block::paragraph("a"), Block::heading("H"), Block::paragraph("b")}},
        {"items", "- one\n* two", {Block::item("one"), Block::item("two")}},
        {"extra spaces after a marker kept", "-   wide", {Block::item("  wide")}},
        {"continuation, also across blank lines",
         "- one\n  more\n\n   still\nnew",
         {Block::item("one more still"), Block::paragraph("new")}},
        {"a line without a space starts a paragraph",
         "- one\nnext",
         {Block::item("one"), Block::paragraph("next")}},
        {"fence keeps raw lines",
         "```text\n  a  \nb\n```\nafter",
         {Block::verbatim("  a  \nb"), Block::paragraph("after")}},
        {"indented fence closed only at column 0", "  ```\nx\n  ```\n```", {Block::verbatim("x\n  ```")}},
        {"fence ends a paragraph", "p\n```\nv\n```", {Block::paragraph("p"), Block::verbatim("v")}},
        {"open fence at the end", "```\nx\ny", {Block::verbatim("x\ny")}},
        {"fence opened on the last line", "text\n```", {Block::paragraph("text"), Block::verbatim("")}},
        {"CRLF gives empty lines",
         "a\r\nb\r\n```\r\nv\r\nw\r\n```",
         {Block::paragraph("a"), Block::paragraph("b"), Block::verbatim("\nv\n\nw\n")}},
        {"every line break ends a line", "a\vb\fc\u0085d\u2028e\u2029f", {Block::paragraph("a b c d e f")}},
        {"every line break after an item", "- a\v b\u2028 c", {Block::item("a b c")}},
        {"Unicode spaces trimmed", "\u00A0\u3000text\u202F\u2003", {Block::paragraph("text")}},
        {"two identical blocks twice", "## A\n## A", {Block::heading("A"), Block::heading("A")}},
    };
    // EXPECT rather than ASSERT lets every case run, and each failure names its case.
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.text), c.blocks) << c.name;
}

// A folder per process id keeps concurrent runs apart. Load is tried first before the file exists,
// then with a valid two-byte sequence that comes back byte for byte, then with a lead byte
// followed by a non-continuation byte, which is refused.
TEST(ThirdPartyNotices, LoadReadsTheBundleFolderAndRefusesWhatIsNotText) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("varnel-notices-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_EQ(load(folder), std::nullopt);
    { std::ofstream(folder / std::string(fileName)) << "## Zlib\nText \xC3\xA9"; }
    EXPECT_EQ(load(folder), "## Zlib\nText \xC3\xA9");
    { std::ofstream(folder / std::string(fileName)) << "bad \xC3("; }
    EXPECT_EQ(load(folder), std::nullopt);
    // Reached even after a failed expectation, since EXPECT does not end the test.
    std::filesystem::remove_all(folder);
}

}  // namespace third_party_notices_tests
}  // namespace varnel
