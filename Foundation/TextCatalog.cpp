#include "Foundation/TextCatalog.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <system_error>
#include <utility>

namespace varnel {

TextCatalog& TextCatalog::shared() {
    static TextCatalog catalog;
    return catalog;
}

std::expected<void, TextCatalogError> TextCatalog::load(const std::filesystem::path& textsFolder,
                                                        std::string_view language) {
    if (language == "en") {
        const std::lock_guard lock(mutex_);
        language_ = "en";
        texts_.clear();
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
    if (!stream) {
        std::error_code error;
        return std::unexpected(std::filesystem::exists(file, error) ? TextCatalogError::unreadable
                                                                    : TextCatalogError::missing);
    }
    // Read through istream::read, which turns a read error (a directory in place of the file, an
    // I/O error) into badbit; reading the buffer directly would let the error escape as an exception.
    std::string document;
    std::array<char, 16384> buffer{};
    while (stream.read(buffer.data(), buffer.size()) || stream.gcount() > 0)
        document.append(buffer.data(), static_cast<std::size_t>(stream.gcount()));
    if (stream.bad()) return std::unexpected(TextCatalogError::unreadable);
    return loadDocument(document, language);
}

std::expected<void, TextCatalogError> TextCatalog::loadDocument(std::string_view document,
                                                                std::string_view language) {
    // The non-throwing parse: a syntax error (or invalid UTF-8) gives a discarded value.
    const nlohmann::json parsed = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::unexpected(TextCatalogError::malformed);
    std::unordered_map<std::string, std::string> texts;
    for (const auto& [key, value] : parsed.items()) {
        if (!value.is_string()) continue;
        const auto& text = value.get_ref<const std::string&>();
        if (!text.empty()) texts.emplace(key, text);
    }
    const std::lock_guard lock(mutex_);
    language_ = language;
    texts_ = std::move(texts);
    return {};
}

std::string TextCatalog::text(std::string_view key, std::string_view englishDefault,
                              std::string_view translatorComment) {
    const std::lock_guard lock(mutex_);
    const auto recorded = recorded_.find(key);
    if (recorded == recorded_.end()) {
        recorded_.emplace(std::string(key), RecordedText{std::string(key), std::string(englishDefault),
                                                         std::string(translatorComment)});
    } else if (recorded->second.translatorComment.empty() && !translatorComment.empty()) {
        recorded->second.translatorComment = translatorComment;
    }
    if (!texts_.empty()) {
        const auto found = texts_.find(std::string(key));
        if (found != texts_.end()) return found->second;
    }
    return std::string(englishDefault);
}

std::string TextCatalog::language() const {
    const std::lock_guard lock(mutex_);
    return language_;
}

std::vector<RecordedText> TextCatalog::recordedTexts() const {
    const std::lock_guard lock(mutex_);
    std::vector<RecordedText> texts;
    texts.reserve(recorded_.size());
    for (const auto& entry : recorded_)
        texts.push_back(entry.second);
    return texts;
}

std::string tr(std::string_view key, std::string_view englishDefault, std::string_view translatorComment) {
    return TextCatalog::shared().text(key, englishDefault, translatorComment);
}

}  // namespace varnel
