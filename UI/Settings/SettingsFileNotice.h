#pragma once

#include <optional>
#include <string>

#include "Foundation/DefaultsDocument.h"

namespace varnel {

/// The General page's notice of a settings file that could not be read whole at launch: a title
/// and a note that says what happened, that the settings read from it were kept, and where the
/// damaged file now is.
struct SettingsFileNotice {
    std::string title;
    std::string note;

    friend bool operator==(const SettingsFileNotice&, const SettingsFileNotice&) = default;
};

/// The notice for `recovery`; none without one.
std::optional<SettingsFileNotice> settingsFileNotice(const std::optional<DefaultsRecovery>& recovery);

}  // namespace varnel
