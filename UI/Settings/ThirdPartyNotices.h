#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// The licence notices: a Markdown text shipped beside the executable, split into the few kinds of
/// block the licences sheet draws.
namespace ThirdPartyNotices {

/// The notices file's name in the bundle folder.
inline constexpr std::string_view fileName = "THIRD_PARTY_NOTICES.md";

/// One block of the notices. Equal when kind and text are equal.
struct Block {
    enum class Kind : std::uint8_t { heading, paragraph, item, verbatim };
    Kind kind = Kind::paragraph;
    /// A heading's text; a paragraph's lines joined by single spaces; an item's text; a fenced
    /// block's lines joined by line feeds.
    std::string text;

    static Block heading(std::string text) { return {Kind::heading, std::move(text)}; }
    static Block paragraph(std::string text) { return {Kind::paragraph, std::move(text)}; }
    static Block item(std::string text) { return {Kind::item, std::move(text)}; }
    static Block verbatim(std::string text) { return {Kind::verbatim, std::move(text)}; }

    friend bool operator==(const Block&, const Block&) = default;
};

/// The notices file of the bundle folder `folder`, read as UTF-8; none when it is missing, cannot
/// be read or is not valid UTF-8.
std::optional<std::string> load(const std::filesystem::path& folder);

/// The blocks of `text` (UTF-8), line by line:
/// - lines end at LF, VT, FF, CR, NEL, LS and PS, each on its own (CR LF leaves an empty line);
/// - a line beginning with "```" after trimming opens a fenced block, which only a line beginning
///   with "```" at its first character closes; its raw lines are kept, joined by line feeds, and
///   one still open at the end is kept too;
/// - a blank line or a first-level heading ("# ") ends the paragraph and gives no block;
/// - other lines beginning with "#" give a heading without its number signs, trimmed;
/// - "- " or "* " starts a list item (the rest untrimmed); a raw line beginning with a space right
///   after an item, with no paragraph pending, continues that item after one space;
/// - other lines, trimmed, gather into a paragraph joined by single spaces.
/// Trimming removes tabs and Unicode space separators at both ends.
std::vector<Block> parse(std::string_view text);

}  // namespace ThirdPartyNotices

}  // namespace varnel
