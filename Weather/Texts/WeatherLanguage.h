#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The language the weather summaries are worded in. The application runs in one language, chosen
// at launch from the environment among those its texts exist in, and loads that language's texts
// into the shared catalog; the summaries follow it, and the weather cache notes it so that a
// change of language makes the stored summaries stale.

namespace varnel::WeatherLanguage {

/// The languages the weather texts exist in, in order of preference for a shared base language.
inline constexpr std::array<std::string_view, 7> supported{"en", "es", "fr", "de", "pt-BR", "it", "zh-Hans"};

/// The language whose texts the shared catalog holds ("en" until another is loaded).
std::optional<std::string> preferredCode();

/// The supported language for a preferred one: "en" when there is none; the preferred code when
/// it is exactly supported; else the first supported code whose part before its first "-" equals
/// the preferred code's part before its first "-" or "_" (empty pieces skipped), else "en". So
/// "pt-PT" gives "pt-BR", "zh-Hant" and "zh_TW" give "zh-Hans", "en-GB" gives "en", "ja" gives
/// "en".
std::string code(std::optional<std::string_view> preferred);

/// code(preferredCode()), worked out afresh on every call.
std::string code();

/// `texts` joined with nothing between them for a language whose code begins with "zh", and with
/// one space for every other.
std::string joined(std::span<const std::string> texts, std::string_view language);

}  // namespace varnel::WeatherLanguage
