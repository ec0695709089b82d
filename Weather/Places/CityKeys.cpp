/*
 * Builds the folded keys that the city table and queries are compared by. `fold` reads UTF-8 into
 * ICU's UTF-16 text, maps wide and narrow forms to their ordinary forms, folds case, strips
 * nonspacing marks in a decompose-and-recompose pass, lower-cases, then collapses white space
 * while converting back to UTF-8. Table keys and queries must both go through this one path,
 * because the index compares their bytes.
 */
#include "Weather/Places/CityKeys.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace varnel {
namespace {

// Width folding: every character whose compatibility decomposition is tagged <wide> or <narrow>
// (the full-width Latin letters, digits and punctuation, the ideographic space, the half-width
// katakana and Hangul) becomes that decomposition.
icu::UnicodeString foldWidth(const icu::UnicodeString& text, const icu::Normalizer2& compatibility) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        // Advances by one or two UTF-16 units, so a character outside the basic plane is read once
        // rather than as two surrogates.
        i += U16_LENGTH(c);
        const auto type = static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
        icu::UnicodeString decomposition;
        // getDecomposition returns false for a character with no decomposition mapping, and that
        // character is then kept as it is.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && compatibility.getDecomposition(c, decomposition)) {
            out += decomposition;
        } else {
            out += c;
        }
    }
    return out;
}

// Diacritic folding: the canonical decomposition without its nonspacing marks, recomposed.
icu::UnicodeString dropMarks(const icu::UnicodeString& text, const icu::Normalizer2& decompose,
                             const icu::Normalizer2& compose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = decompose.normalize(text, status);
    // On a decomposition error the text goes on unchanged, so this step then drops no marks.
    if (U_FAILURE(status)) return text;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) kept += c;
    }
    // Recomposing after the marks are gone restores precomposed forms for the characters left. If
    // recomposition fails, the decomposed, mark-free text is returned instead.
    const icu::UnicodeString composed = compose.normalize(kept, status);
    return U_FAILURE(status) ? kept : composed;
}

}  // namespace

std::string CityKeys::fold(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // All three lookups share `status`, and once one of them fails the later ones do nothing. The
    // width, case and mark steps below are then all skipped, leaving only lower-casing and the
    // white-space joining.
    const icu::Normalizer2* compatibility = icu::Normalizer2::getNFKDInstance(status);
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_SUCCESS(status)) {
        folded = foldWidth(folded, *compatibility);
        folded.foldCase(U_FOLD_CASE_DEFAULT);
        folded = dropMarks(folded, *decompose, *compose);
    }
    folded.toLower(icu::Locale::getRoot());

    icu::UnicodeString joined;
    bool pendingSpace = false;
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        // A space is owed only once something has been kept, and it is written only before the
        // next kept character. Runs of white space therefore collapse, and leading and trailing
        // white space vanish: "  New   York " becomes "new york".
        if (u_isUWhiteSpace(c)) {
            pendingSpace = !joined.isEmpty();
            continue;
        }
        if (pendingSpace) joined += u' ';
        pendingSpace = false;
        joined += c;
    }
    std::string out;
    joined.toUTF8String(out);
    return out;
}

}  // namespace varnel
