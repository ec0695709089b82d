#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnel {

/// Why a language's texts could not be loaded.
enum class TextCatalogError : std::uint8_t {
    missing,     // no <language>.json in the texts folder
    unreadable,  // the file exists but cannot be read
    malformed,   // not valid JSON, or not one object of key → text
};

/// One text the program asked for: its key, its English text and the note for translators.
struct RecordedText {
    std::string key;
    std::string englishDefault;
    std::string translatorComment;

    friend bool operator==(const RecordedText&, const RecordedText&) = default;
};

/// The user-facing texts of the interface. English is built in: every caller passes its English
/// text with the key, so a catalog with nothing loaded answers in English. Where that text states
/// something false on Linux, the built-in Linux English (`Resources/Texts/linux-en.json`, compiled
/// in) replaces it under the same key: the key stays the caller's, so a translation keys on the
/// same string. Another language comes from one JSON object of key → text; a key it lacks, or
/// holds as an empty or non-string value, stays English. Every lookup records its key, the English
/// shown and the translator comment, so the catalog of every text the program uses can be written
/// out from a run.
///
/// Thread-safe: lookups, loading and the record share one lock.
class TextCatalog {
public:
    /// A catalog whose English is the callers' texts with the built-in Linux English in place.
    TextCatalog();
    /// A catalog whose English replacements are `englishDocument` (key → text, or key → plural
    /// category → text, as a language file); a document that does not parse replaces nothing.
    explicit TextCatalog(std::string_view englishDocument);
    TextCatalog(const TextCatalog&) = delete;
    TextCatalog& operator=(const TextCatalog&) = delete;

    /// The catalog of the process, English until `load` succeeds on it.
    static TextCatalog& shared();

    /// Loads `<textsFolder>/<language>.json` in place of the texts loaded so far. English ("en")
    /// needs no file and always succeeds, leaving the built-in texts. On failure the catalog
    /// keeps the texts it had.
    std::expected<void, TextCatalogError> load(const std::filesystem::path& textsFolder,
                                               std::string_view language);

    /// Takes the texts of one JSON object of key → text (`document`) for `language`; a value that
    /// is not a string is skipped. Fails, keeping the texts it had, when the document is not valid
    /// JSON or not an object.
    std::expected<void, TextCatalogError> loadDocument(std::string_view document, std::string_view language);

    /// The text under `key` in the loaded language, else its Linux English, else `englishDefault`.
    /// Records the call.
    std::string text(std::string_view key, std::string_view englishDefault,
                     std::string_view translatorComment = {});

    /// The counted text under `key` for `count`, with "%lld" replaced by the count in decimal. The
    /// loaded language's form is chosen by its plural rules (ICU): the key's value in the language
    /// file is an object of plural category ("zero", "one", "two", "few", "many", "other") → text, a
    /// missing category falling back to "other"; a plain string serves every count. English, or a key
    /// the language lacks: the Linux English forms by English plural rules when the key has them,
    /// else `englishOne` for 1 and `englishOther` for every other count. Records the call with the
    /// English "other" form as its English text.
    std::string countedText(std::string_view key, std::int64_t count, std::string_view englishOne,
                            std::string_view englishOther, std::string_view translatorComment = {});

    /// The language whose texts are loaded: "en" until a load succeeds.
    std::string language() const;

    /// Every key asked for so far, in key order, with the English text and comment of its first
    /// request; a later request that brings a comment fills in an empty one.
    std::vector<RecordedText> recordedTexts() const;

    /// Texts of one JSON object of key → text or key → plural category → text. Empty texts and
    /// values of other kinds are skipped.
    struct Texts {
        using Forms = std::map<std::string, std::string, std::less<>>;
        std::unordered_map<std::string, std::string> plain;
        std::unordered_map<std::string, Forms> plurals;
    };

private:
    /// The pattern of a counted text in `texts` for `category` ("other" when the key lacks it);
    /// empty when the key has none.
    static std::string pattern(const Texts& texts, const std::string& key, const std::string& category);
    void record(std::string_view key, std::string_view english, std::string_view translatorComment);

    mutable std::mutex mutex_;
    std::string language_ = "en";
    Texts loaded_;
    const Texts english_;
    std::map<std::string, RecordedText, std::less<>> recorded_;
};

/// The text under `key` in the shared catalog, else `englishDefault`; `translatorComment` names
/// the text's place for translators. Every user-facing text goes through here.
std::string tr(std::string_view key, std::string_view englishDefault,
               std::string_view translatorComment = {});

/// The counted text under `key` in the shared catalog (see `TextCatalog::countedText`), such as
/// trCount("%lld processes", 2, "%lld process", "%lld processes") = "2 processes".
std::string trCount(std::string_view key, std::int64_t count, std::string_view englishOne,
                    std::string_view englishOther, std::string_view translatorComment = {});

}  // namespace varnel
