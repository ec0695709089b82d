// Inline Markdown: the styles it reads, the block syntax it leaves as written, images that give
// nothing, and texts that must not take it down.
#include "UI/Values/InlineMarkdown.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel {
namespace inline_markdown_tests {

// The runs written back with a tag per style, so that a case reads as one line.
std::string tagged(const std::vector<InlineMarkdown::Run>& runs) {
    std::string out;
    for (const InlineMarkdown::Run& run : runs) {
        std::string text = run.text;
        if (run.code) text = "<c>" + text + "</c>";
        if (run.emphasis) text = "<i>" + text + "</i>";
        if (run.strong) text = "<b>" + text + "</b>";
        if (run.strikethrough) text = "<s>" + text + "</s>";
        if (run.link) text = "<a " + *run.link + ">" + text + "</a>";
        out += text;
    }
    return out;
}

TEST(InlineMarkdown, StylesLinksAndWhatStaysAsWritten) {
    const struct {
        const char* markdown;
        const char* runs;
    } cases[] = {
        {"", ""},
        {"plain words", "plain words"},
        {"**Faster** start", "<b>Faster</b> start"},
        {"*a* and _b_", "<i>a</i> and <i>b</i>"},
        {"***both***", "<b><i>both</i></b>"},
        {"*a **b** c*", "<i>a </i><b><i>b</i></b><i> c</i>"},
        {"**bold*", "*<i>bold</i>"},
        {"snake_case_name and 2*3*4", "snake_case_name and 2<i>3</i>4"},
        {"a * b * c", "a * b * c"},
        {"~~old~~ new, ~5 GB", "<s>old</s> new, ~5 GB"},
        {"`**code**` and ``a ` b``", "<c>**code**</c> and <c>a ` b</c>"},
        {"`open only", "`open only"},
        {"\\*kept\\* and \\_this\\_", "*kept* and _this_"},
        {"[notes](https://updates.example/2.2 \"Title\") end",
         "<a https://updates.example/2.2>notes</a> end"},
        {"[**bold** link](https://h/(x))", "<a https://h/(x)><b>bold</b></a><a https://h/(x)> link</a>"},
        {"[a](<https://h/a b>)", "<a https://h/a b>a</a>"},
        {"<https://updates.example/x>", "<a https://updates.example/x>https://updates.example/x</a>"},
        {"[no address] and [x](", "[no address] and [x]("},
        {"<b>html</b> stays", "<b>html</b> stays"},
        // Block syntax is text, and every space and line break is kept.
        {"# Fixes\n\n- one\n  - two\n> quote\n```\nfence\n```",
         "# Fixes\n\n- one\n  - two\n> quote\n<c>\nfence\n</c>"},
        {"1. first  \nsecond\\\nthird", "1. first  \nsecond\nthird"},
        // An image gives nothing, wherever it points.
        {"Before ![x](/etc/passwd) after ![y](https://evil.test/p.png)", "Before  after "},
        {"[![logo](file:///tmp/a.png)](https://h/) x", " x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagged(InlineMarkdown::parse(c.markdown)), c.runs) << c.markdown;
}

TEST(InlineMarkdown, HostileTextsEndAndKeepEveryCharacter) {
    const std::string openers(200000, '*');
    std::string nested;
    for (int i = 0; i < 5000; ++i)
        nested += "*a ";
    nested += "b*";
    std::string brackets(100000, '[');
    for (const std::string& text : {openers, nested, brackets, std::string("a\\"), std::string("`")}) {
        const std::vector<InlineMarkdown::Run> runs = InlineMarkdown::parse(text);
        std::string letters = InlineMarkdown::plainText(runs);
        EXPECT_LE(letters.size(), text.size());
        EXPECT_FALSE(runs.empty());
    }
    EXPECT_EQ(InlineMarkdown::plainText(InlineMarkdown::parse(openers)), openers);
    EXPECT_EQ(InlineMarkdown::plainText(InlineMarkdown::parse(brackets)), brackets);
}

}  // namespace inline_markdown_tests
}  // namespace varnel
