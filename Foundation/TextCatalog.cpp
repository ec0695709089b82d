/*
 * Implements the text catalog. Each lookup takes the Linux English for its key from the constant
 * english_, then, under mutex_, records the request and takes the loaded language's text, falling
 * back to English. load reads the language file and hands it to loadDocument, which replaces
 * loaded_ only after parseTexts succeeds. Counted texts choose a plural form through ICU's rules,
 * then replaceCount writes the count in. tr and trCount send every call to the process-wide
 * catalog from shared.
 */
#include "Foundation/TextCatalog.h"

#include "Foundation/LinuxEnglish.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>

namespace varnel {

namespace {

// The CLDR plural category of `count` in `language` ("pt-BR" and "pt_BR" alike); "other" when ICU
// has no rules for it.
std::string pluralCategory(std::string_view language, std::int64_t count) {
    // ICU locale names use underscores, so pt-BR becomes pt_BR before it is canonicalised.
    std::string name(language);
    for (char& c : name)
        if (c == '-') c = '_';
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale::createCanonical(name.c_str()), status));
    // On failure or without rules the category is other, the same form pattern falls back to.
    if (U_FAILURE(status) || rules == nullptr) return "other";
    std::string category;
    rules->select(static_cast<double>(count)).toUTF8String(category);
    return category.empty() ? "other" : category;
}

// `pattern` with each "%lld" replaced by `count` in decimal (C locale).
std::string replaceCount(std::string_view pattern, std::int64_t count) {
    // 24 characters hold any int64 in decimal; the longest, the minimum value, takes 20 with its
    // minus sign, so to_chars cannot run out of room here.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), count).ptr;
    const std::string_view number(digits.data(), static_cast<std::size_t>(end - digits.data()));
    std::string result;
    result.reserve(pattern.size() + number.size());
    for (std::size_t i = 0; i < pattern.size();) {
        // Near the end, substr returns fewer than four characters, which cannot match, so a
        // trailing %ll is copied as is. For "%lld of %lld" and -3 the result is "-3 of -3".
        if (pattern.substr(i, 4) == "%lld") {
            result += number;
            i += 4;
        } else {
            result += pattern[i++];
        }
    }
    return result;
}

// The texts of `document`; none when it is not valid JSON (or not UTF-8) or not an object.
std::optional<TextCatalog::Texts> parseTexts(std::string_view document) {
    // The non-throwing parse: a syntax error (or invalid UTF-8) gives a discarded value.
    const nlohmann::json parsed = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
    // A top-level array or string is refused exactly like a syntax error.
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    TextCatalog::Texts texts;
    for (const auto& [key, value] : parsed.items()) {
        if (value.is_object()) {
            TextCatalog::Texts::Forms forms;
            for (const auto& [category, form] : value.items()) {
                // Only non-empty string forms are kept; a key whose object holds none is dropped
                // and so stays English.
                if (form.is_string() && !form.get_ref<const std::string&>().empty()) {
                    forms.emplace(category, form.get<std::string>());
                }
            }
            if (!forms.empty()) texts.plurals.emplace(key, std::move(forms));
            continue;
        }
        // Numbers, booleans, null and arrays are skipped without failing the document.
        if (!value.is_string()) continue;
        const auto& text = value.get_ref<const std::string&>();
        if (!text.empty()) texts.plain.emplace(key, text);
    }
    return texts;
}

}  // namespace

TextCatalog::TextCatalog() : TextCatalog(builtInLinuxEnglish()) {}

TextCatalog::TextCatalog(std::string_view englishDocument)
    : english_(parseTexts(englishDocument).value_or(Texts{})) {}

TextCatalog& TextCatalog::shared() {
    // A function-local static is initialised once, on first use, even when threads reach it
    // together.
    static TextCatalog catalog;
    return catalog;
}

std::expected<void, TextCatalogError> TextCatalog::load(const std::filesystem::path& textsFolder,
                                                        std::string_view language) {
    // English needs no file: clearing loaded_ makes every lookup fall back to the Linux English or
    // the caller's default.
    if (language == "en") {
        const std::lock_guard lock(mutex_);
        language_ = "en";
        loaded_ = {};
        return {};
    }
    // A language is a localisation code such as "pt-BR"; anything else names no file of ours.
    const bool plainCode =
        !language.empty() &&
        language.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
            std::string_view::npos;
    if (!plainCode) return std::unexpected(TextCatalogError::missing);
    const std::filesystem::path file = textsFolder / (std::string(language) + ".json");
    std::ifstream stream(file, std::ios::binary);
    // A failed open counts as missing when no file is there and as unreadable otherwise. The
    // error_code overload of exists reports a failing check as false rather than throwing, so such
    // a failure counts as missing.
    if (!stream) {
        std::error_code error;
        return std::unexpected(std::filesystem::exists(file, error) ? TextCatalogError::unreadable
                                                                    : TextCatalogError::missing);
    }
    // Read through istream::read, which turns a read error (a directory in place of the file, an
    // I/O error) into badbit; reading the buffer directly would let the error escape as an exception.
    std::string document;
    std::array<char, 16384> buffer{};
    // read fails on the last partial chunk, but gcount still holds that chunk's bytes, so the loop
    // appends them; the next read then gives none and ends the loop.
    while (stream.read(buffer.data(), buffer.size()) || stream.gcount() > 0)
        document.append(buffer.data(), static_cast<std::size_t>(stream.gcount()));
    // Reaching the end sets eof and fail but not bad, so only a real read error gives unreadable.
    if (stream.bad()) return std::unexpected(TextCatalogError::unreadable);
    return loadDocument(document, language);
}

std::expected<void, TextCatalogError> TextCatalog::loadDocument(std::string_view document,
                                                                std::string_view language) {
    // Parsing happens before the lock, and a failure returns before loaded_ changes, so the
    // previous language stays in force.
    std::optional<Texts> texts = parseTexts(document);
    if (!texts) return std::unexpected(TextCatalogError::malformed);
    const std::lock_guard lock(mutex_);
    language_ = language;
    loaded_ = std::move(*texts);
    return {};
}

void TextCatalog::record(std::string_view key, std::string_view english, std::string_view translatorComment) {
    // The first request for a key fixes its English; a later request can only fill an empty
    // comment.
    const auto recorded = recorded_.find(key);
    if (recorded == recorded_.end()) {
        recorded_.emplace(std::string(key), RecordedText{std::string(key), std::string(english),
                                                         std::string(translatorComment)});
    } else if (recorded->second.translatorComment.empty() && !translatorComment.empty()) {
        recorded->second.translatorComment = translatorComment;
    }
}

// Plural forms take precedence over a plain text for the same key; within them the category is
// tried, then other.
std::string TextCatalog::pattern(const Texts& texts, const std::string& key, const std::string& category) {
    if (const auto forms = texts.plurals.find(key); forms != texts.plurals.end()) {
        auto form = forms->second.find(category);
        if (form == forms->second.end()) form = forms->second.find("other");
        if (form != forms->second.end()) return form->second;
    }
    if (const auto found = texts.plain.find(key); found != texts.plain.end()) return found->second;
    return {};
}

std::string TextCatalog::text(std::string_view key, std::string_view englishDefault,
                              std::string_view translatorComment) {
    const std::string name(key);
    // The Linux English is fixed at construction: read without the lock.
    const auto replaced = english_.plain.find(name);
    const std::string_view english =
        replaced != english_.plain.end() ? std::string_view(replaced->second) : englishDefault;
    const std::lock_guard lock(mutex_);
    record(key, english, translatorComment);
    // Only plain loaded texts answer here; a key the language holds as plural forms falls back to
    // English.
    if (const auto found = loaded_.plain.find(name); found != loaded_.plain.end()) return found->second;
    return std::string(english);
}

std::string TextCatalog::countedText(std::string_view key, std::int64_t count, std::string_view englishOne,
                                     std::string_view englishOther, std::string_view translatorComment) {
    const std::string name(key);
    // Looked up outside the lock because english_ never changes; an empty result means the key has
    // no Linux English.
    const std::string linuxOther = pattern(english_, name, "other");
    std::string result;
    {
        const std::lock_guard lock(mutex_);
        record(key, linuxOther.empty() ? englishOther : std::string_view(linuxOther), translatorComment);
        // With nothing loaded, the ICU lookup is skipped; otherwise the loaded language's rules
        // choose the category.
        if (!loaded_.plurals.empty() || !loaded_.plain.empty())
            result = pattern(loaded_, name, pluralCategory(language_, count));
    }
    // Reached only when the loaded language gave no text: Linux English plural forms go by English
    // rules, and a Linux plain text serves through other.
    if (result.empty() && !linuxOther.empty())
        result =
            pattern(english_, name, english_.plurals.contains(name) ? pluralCategory("en", count) : "other");
    // The callers' forms come last. Count 1 takes englishOne and every other count, 0 and -1
    // included, takes englishOther, so "%lld process" with 1 gives "1 process".
    if (result.empty()) result = count == 1 ? englishOne : englishOther;
    return replaceCount(result, count);
}

std::string TextCatalog::language() const {
    const std::lock_guard lock(mutex_);
    return language_;
}

std::vector<RecordedText> TextCatalog::recordedTexts() const {
    // recorded_ is a std::map, so the copy comes out in key order.
    const std::lock_guard lock(mutex_);
    std::vector<RecordedText> texts;
    texts.reserve(recorded_.size());
    for (const auto& entry : recorded_)
        texts.push_back(entry.second);
    return texts;
}

std::string trCount(std::string_view key, std::int64_t count, std::string_view englishOne,
                    std::string_view englishOther, std::string_view translatorComment) {
    // Both free functions go through the process-wide catalog returned by shared.
    return TextCatalog::shared().countedText(key, count, englishOne, englishOther, translatorComment);
}

std::string tr(std::string_view key, std::string_view englishDefault, std::string_view translatorComment) {
    return TextCatalog::shared().text(key, englishDefault, translatorComment);
}

}  // namespace varnel
