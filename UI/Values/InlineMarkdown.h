#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::InlineMarkdown {

/// A piece of text with one set of inline styles.
struct Run {
    std::string text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strikethrough = false;
    /// The address the run links to, as written.
    std::optional<std::string> link;
    friend bool operator==(const Run&, const Run&) = default;
};

/// `text` read as inline Markdown only: emphasis and strong emphasis (`*`, `_`), strikethrough
/// (`~~`), code spans, links `[label](address "title")` and autolinks `<scheme:…>`, backslash
/// escapes. Nothing at the block level is recognised: headings, lists, quotes and fences stay as
/// written, and every space and line break is kept. An image `![alt](address)` gives nothing at all,
/// so that nothing drawn from the runs ever refers to a resource. Neighbouring runs of the same style
/// are merged; an empty text gives no run.
std::vector<Run> parse(std::string_view text);

/// The runs' texts one after the other.
std::string plainText(const std::vector<Run>& runs);

}  // namespace varnel::InlineMarkdown
