#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The appearance of the dropdowns and windows: follow the system, light or dark.
/// Stored by raw value in the preferences.
enum class AppearancePreference : std::uint8_t { system, light, dark };

/// Every appearance, in declaration order.
inline constexpr std::array<AppearancePreference, 3> allAppearancePreferences{
    AppearancePreference::system, AppearancePreference::light, AppearancePreference::dark};

/// The raw value of an appearance: its case name. Also its `id`.
constexpr std::string_view toString(AppearancePreference appearance) noexcept {
    constexpr std::array<std::string_view, allAppearancePreferences.size()> names{"system", "light", "dark"};
    return names[static_cast<std::size_t>(appearance)];
}

/// The appearance whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<AppearancePreference> appearancePreferenceFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allAppearancePreferences);
}

/// The localised name: "System", "Light" or "Dark".
std::string title(AppearancePreference appearance);

}  // namespace varnel
