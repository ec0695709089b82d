#pragma once

#include <string>
#include <string_view>

namespace varnel {

/// The search keys of the local city index. The table's keys are made with `fold` by the tool that
/// builds the table, and queries are folded with it at search time: both must come from this one
/// function, since the index compares their bytes.
class CityKeys {
public:
    /// The normal form of `text` (UTF-8; invalid sequences read as U+FFFD), without a locale:
    /// 1. full-width and half-width forms become their ordinary forms (ＴＯＫＹＯ → TOKYO), case is
    ///    folded (ß → ss) and diacritics are dropped (É → E: the nonspacing marks of the canonical
    ///    decomposition);
    /// 2. the result is lower-cased;
    /// 3. it is split at white space (Unicode White_Space), empty pieces dropped;
    /// 4. the pieces are joined with single spaces.
    /// Punctuation stays ("L'Aquila" → "l'aquila"). The Unicode data is ICU's.
    static std::string fold(std::string_view text);
};

}  // namespace varnel
