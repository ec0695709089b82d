#pragma once

#include <string_view>

namespace varnel {

/// The Linux English of the texts whose English states something false on Linux: the JSON object of
/// `Resources/Texts/linux-en.json` (key → text, or key → plural category → text), compiled in by
/// the build. Every `TextCatalog` built without a document of its own shows these texts in English.
std::string_view builtInLinuxEnglish() noexcept;

}  // namespace varnel
