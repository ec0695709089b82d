/*
 * Converts UTF-8 text to ICU UTF-16 strings, changes them with ICU's normalizers, case mapping,
 * general-category masks or character break rules, and converts the result back to UTF-8. Each
 * public function makes one pass: decode with foldingText, transform, encode with utf8. The two
 * grapheme-cluster functions share one break iterator per thread, made on first use. When ICU
 * cannot make that iterator, they count code points instead. Diacritic removal gives back the
 * input unchanged when a normalizer cannot be loaded or normalizing fails.
 */
#include "Foundation/TextFolding.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace varnel {

namespace {

icu::UnicodeString foldingText(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The characters of `text` for which `keep(category)` holds, by general category.
template <class Keep>
icu::UnicodeString filtered(const icu::UnicodeString& text, Keep keep) {
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        // U_GET_GC_MASK gives a one-bit mask for c's general category, so `keep` can test it
        // against any union of category masks.
        if (keep(U_GET_GC_MASK(c))) result.append(c);
        // A supplementary code point takes two UTF-16 units and the others one, so each code point
        // is tested once: an emoji at index 0 moves i to 2.
        i += U16_LENGTH(c);
    }
    return result;
}

// This thread's character break iterator: making one loads the rules, so each thread keeps its
// own (an iterator is not safe to share between threads).
icu::BreakIterator* characterIterator() {
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A null pointer here tells callers to use the code-point fallback. The lambda runs once
        // per thread, so a failure lasts for the thread's life.
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// The UTF-16 index after the first `count` grapheme clusters of `text`.
int32_t clusterEnd(const icu::UnicodeString& text, std::size_t count) {
    icu::BreakIterator* iterator = characterIterator();
    if (iterator == nullptr) {
        // Without ICU's break rules, count code points: never worse than splitting code units.
        int32_t end = 0;
        // moveIndex32 steps over a whole surrogate pair, and the loop stops at the end of the
        // text, so a count beyond the text gives its full length.
        for (std::size_t n = 0; n < count && end < text.length(); ++n)
            end = text.moveIndex32(end, 1);
        return end;
    }
    iterator->setText(text);
    // Traced for "e" plus U+0301 plus "x" with count 1: first() is 0 and next() gives 2, so the
    // accent stays with its letter. When the text runs out, DONE leaves end at the last boundary,
    // which is the length.
    int32_t end = iterator->first();
    for (std::size_t n = 0; n < count; ++n) {
        const int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    return end;
}

}  // namespace

std::string withoutDiacritics(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // One status serves both lookups, so a failure in either one ends the function here.
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString decomposed = nfd->normalize(foldingText(text), status);
    const icu::UnicodeString bare =
        filtered(decomposed, [](uint32_t mask) { return (mask & U_GC_MN_MASK) == 0; });
    // Recomposition rebuilds what NFD split apart and the filter kept: a Hangul syllable
    // decomposes into jamo, which are letters, and NFC joins them again.
    const icu::UnicodeString composed = nfc->normalize(bare, status);
    return U_FAILURE(status) ? std::string(text) : utf8(composed);
}

std::string upperCased(std::string_view text) {
    icu::UnicodeString unicodeText = foldingText(text);
    // The root locale applies no language-specific rule, such as a Turkish dotted capital I. The
    // mapping may make the string longer.
    unicodeText.toUpper(icu::Locale::getRoot());
    return utf8(unicodeText);
}

std::string lettersAndNumbers(std::string_view text) {
    return utf8(
        filtered(foldingText(text), [](uint32_t mask) { return (mask & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }));
}

std::size_t characterCount(std::string_view text) {
    const icu::UnicodeString unicodeText = foldingText(text);
    icu::BreakIterator* iterator = characterIterator();
    // Code points stand in for clusters here, so "e" plus U+0301 counts as 2.
    if (iterator == nullptr) return static_cast<std::size_t>(unicodeText.countChar32());
    iterator->setText(unicodeText);
    std::size_t count = 0;
    // Each boundary after the start closes one cluster. For empty text, next() gives DONE at once,
    // so the count is 0.
    for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next())
        ++count;
    return count;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    const icu::UnicodeString unicodeText = foldingText(text);
    // Copies UTF-16 units 0 up to the cluster end, so a count of 0 gives an empty string.
    return utf8(icu::UnicodeString(unicodeText, 0, clusterEnd(unicodeText, count)));
}

}  // namespace varnel
