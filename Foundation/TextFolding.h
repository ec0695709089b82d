#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text as the Unicode tables of ICU see it: folding, case mapping, the letter-or-number test and
// user-perceived characters (extended grapheme clusters). Every function takes and gives UTF-8;
// an ill-formed byte sequence in the input reads as U+FFFD. None depends on the process locale,
// and all may be called from any thread.

namespace varnel {

/// `text` with its diacritics folded away, without a locale: canonical decomposition (NFD), every
/// nonspacing mark (general category Mn) removed, then canonical composition (NFC). "é" gives "e",
/// "Ö" gives "O", "ß" stays "ß".
std::string withoutDiacritics(std::string_view text);

/// `text` in upper case with the full, locale-independent mapping (root locale): one character may
/// become several ("ß" gives "SS").
std::string upperCased(std::string_view text);

/// The characters of `text` whose general category is a letter (L*) or a number (N*), in order;
/// spaces, punctuation, symbols, marks and controls are dropped.
std::string lettersAndNumbers(std::string_view text);

/// The number of user-perceived characters (extended grapheme clusters) in `text`.
std::size_t characterCount(std::string_view text);

/// The first `count` user-perceived characters of `text` (all of it when it has fewer); never
/// splits a grapheme cluster.
std::string prefixCharacters(std::string_view text, std::size_t count);

}  // namespace varnel
