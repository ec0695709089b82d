#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/DefaultsValue.h"

// The defaults file's text: one JSON object of key → value, plain JSON a person or a script can
// read. Booleans, whole numbers, doubles (always with a point or an exponent, so 2.0 stays a
// double), texts and arrays are their JSON selves; a dictionary is an object. The other kinds are
// objects of one tagged member:
//   data         {"$data": "<base64, standard alphabet, padded>"}
//   an address   {"$url": "<text>"}
//   a date       {"$date": "2026-12-13T05:20:00.125Z"}  (UTC, ISO 8601 with milliseconds)
// and a dictionary that could be taken for a tagged object (one member named "$data", "$url",
// "$date" or "$dictionary") is written inside {"$dictionary": {…}}, so every value reads back as
// written. An object whose tag does not decode (bad base64, a number under "$url", a date in
// another form or outside the years 1678 to 2261) reads as a plain dictionary, so a file edited by
// hand loses nothing.

namespace varnel {

/// A text whose arrays and objects nest deeper than this (the document itself and the tagged
/// objects count) is neither written nor read, so a hostile file cannot exhaust the stack.
inline constexpr std::size_t defaultsMaximumDepth = 256;

/// The file's text for `values` (indented, ending in a line feed), or nullopt when one of them
/// cannot be written: a double that is not finite, text or a key that is not valid UTF-8, nesting
/// deeper than `defaultsMaximumDepth`. Whatever it writes, `defaultsFromDocument` reads back equal.
std::optional<std::string> defaultsDocumentText(const DefaultsDictionary& values);

/// The values the file's text holds, or nullopt when it is not a JSON object (unparsable, another
/// JSON type, invalid UTF-8, a number beyond the range of a double, nested too deeply). A member
/// that is null is left out.
std::optional<DefaultsDictionary> defaultsFromDocument(std::string_view text);

/// What was wrong with a file's text that `defaultsFromDocument` refused, as far as reading it again
/// member by member found out (the first fault met decides).
enum class DefaultsDamage {
    /// Not a JSON object at all (random bytes, another JSON type).
    notAnObject,
    /// The text ends inside the object: a file cut short.
    cutShort,
    /// A member's name or value is not valid JSON text: invalid UTF-8, a NUL or other control
    /// character, a broken token.
    invalidText,
    /// A member nests deeper than `defaultsMaximumDepth`.
    nestedTooDeeply,
    /// The file is larger than `defaultsMaximumFileBytes`; only its beginning was read.
    tooLarge,
    /// The file holds no byte at all: the program never writes one so (an empty store is "{}").
    empty,
    /// The file could not be read at all (`DefaultsRecovery::errorNumber` says why).
    unreadable,
};

/// The largest defaults file that is read whole: a larger one is set aside like a damaged one.
/// Settings take a few kilobytes; a file past this was not written by the program.
inline constexpr std::size_t defaultsMaximumFileBytes = 1024 * 1024;

/// What could be saved from a text that `defaultsFromDocument` refused.
struct DefaultsRecoveredDocument {
    /// Every top-level member whose name and value read on their own, as `defaultsFromDocument`
    /// would read them (a later member of the same name wins).
    DefaultsDictionary values;
    /// Members started in the text but not read back (a cut last member counts).
    std::size_t lost = 0;
    DefaultsDamage damage = DefaultsDamage::notAnObject;
};

/// What was done with a damaged defaults file at launch (`StandardDefaults::setAsideDamagedFile`).
struct DefaultsRecovery {
    DefaultsDamage damage = DefaultsDamage::notAnObject;
    /// Settings recovered from it, which the file now holds.
    std::size_t kept = 0;
    /// Settings it held that could not be read: the members found in the whole file, or, where it
    /// was cut or emptied, the members its last whole version held, less those recovered.
    std::size_t lost = 0;
    /// Whether `lost` is the count. Where what the file held is not known (the last write noted no
    /// count: the file was copied in by hand, or written by an earlier version), `lost` is only
    /// the least it lost: the members seen in its damaged text and not read back.
    bool lostCounted = true;
    /// Why an unreadable file could not be read (an errno value); 0 otherwise.
    int errorNumber = 0;
    /// The defaults file.
    std::filesystem::path file;
    /// Where the damaged file was moved; empty when it could not be (the folder refused the
    /// writes): it then stays at `file`, and reads answer with what was recovered.
    std::filesystem::path copy;

    friend bool operator==(const DefaultsRecovery&, const DefaultsRecovery&) = default;
};

/// Reads a damaged file's text member by member: each top-level member is found by its brackets
/// and quotes alone (no recursion, so any nesting is walked in constant stack) and kept when its
/// name and value parse on their own. A member whose value runs to the end of the text is dropped,
/// since a number or word cut there would read as another value. Stray bytes between members are
/// skipped. Text that does not open with an object recovers nothing.
DefaultsRecoveredDocument recoverDefaultsDocument(std::string_view text);

/// The date's text in the file: "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC.
std::string defaultsDateText(DefaultsDate date);

/// The date of such a text (exactly that form, a real calendar date, years 1678 to 2261), or
/// nullopt.
std::optional<DefaultsDate> defaultsDateFromText(std::string_view text);

/// RFC 4648 base64 of `bytes`, standard alphabet, padded.
std::string base64Encoded(std::span<const std::uint8_t> bytes);

/// The bytes of base64 `text` (standard alphabet, padded to a multiple of 4, no blanks, unused
/// bits zero), or nullopt.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

}  // namespace varnel
