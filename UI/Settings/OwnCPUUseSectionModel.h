#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UI/Values/OwnCPUUseState.h"

namespace varnel {

/// The "On this Mac" section of the Performance page for one reading of the application's own CPU
/// use: the row's label, its value (secondary for "Not enough use yet", else the figure in
/// monospaced digits) and the notes under it.
struct OwnCPUUseSectionContent {
    std::string header;
    std::string label;
    std::string value;
    bool valueIsSecondary = false;
    std::vector<std::string> notes;

    friend bool operator==(const OwnCPUUseSectionContent&, const OwnCPUUseSectionContent&) = default;
};

/// The section for `state`; none (no section at all) when the application does not measure its
/// own CPU use. Numbers are written in the current locale.
std::optional<OwnCPUUseSectionContent> ownCPUUseSection(const std::optional<OwnCPUUseState>& state);

}  // namespace varnel
