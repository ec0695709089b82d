#pragma once

#include <string>
#include <string_view>
#include "Foundation/TextCatalog.h"

namespace varnel {

/// A label of a dropdown building block, in one of its two forms: a catalog key, whose text is looked
/// up (the English text is the key unless a caller names another), or a string shown verbatim, such as
/// a name or an already formatted text.
struct LabelText {
    std::string text;

    /// The catalog's text for `key`, `englishDefault` (the key itself when empty) when it has none.
    static LabelText key(std::string_view key, std::string_view englishDefault = {}) {
        return {tr(key, englishDefault.empty() ? key : englishDefault)};
    }
    static LabelText verbatim(std::string text) { return {std::move(text)}; }

    friend bool operator==(const LabelText&, const LabelText&) = default;
};

}  // namespace varnel
