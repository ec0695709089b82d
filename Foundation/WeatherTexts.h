#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include "Foundation/TextCatalog.h"

// The lookup rule of the weather texts (conditions, summaries, wind, compass, UV): the key of a
// text is its English wording, which is also its default; a text with other texts inside is looked
// up as a format whose "%@" placeholders take them in order; a few texts use a dotted key with an
// English default ("wind.weak", "wind.direction.n"). Every lookup goes through a TextCatalog (the
// process's shared one unless another is given), so it is recorded there like every other text.
// Thread-safe, as the catalog is.

namespace varnel {

/// The text whose key and English default are both `english`.
std::string weatherText(std::string_view english, TextCatalog& catalog = TextCatalog::shared());

/// The text under the dotted `key`, or `englishDefault` where the catalog lacks it.
std::string weatherKeyedText(std::string_view key, std::string_view englishDefault,
                             TextCatalog& catalog = TextCatalog::shared());

/// The format whose key and English default are `englishFormat`, each "%@" of the text found
/// replaced by the next of `arguments`; a "%@" beyond the last argument is left as it stands and
/// arguments beyond the last "%@" are not used.
std::string weatherFormat(std::string_view englishFormat, std::initializer_list<std::string_view> arguments,
                          TextCatalog& catalog = TextCatalog::shared());

/// `format` with each "%@" replaced by the next of `arguments`, as weatherFormat fills it.
std::string fillingPlaceholders(std::string_view format, std::initializer_list<std::string_view> arguments);

}  // namespace varnel
