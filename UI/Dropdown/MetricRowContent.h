#pragma once

#include <optional>
#include <ostream>
#include <string>
#include "UI/Values/ColorPair.h"

namespace varnel {

/// What one metric row of a card shows: its label (already localised or verbatim), its value text
/// (shown verbatim), an optional swatch and an optional help text (also its spoken hint).
struct MetricRowContent {
    std::string label;
    std::string value;
    std::optional<AdaptiveColor> swatch{};
    std::optional<std::string> help{};
    friend bool operator==(const MetricRowContent&, const MetricRowContent&) = default;
};

/// "label: value" for test failure messages.
inline std::ostream& operator<<(std::ostream& out, const MetricRowContent& row) {
    return out << row.label << ": " << row.value << (row.help ? " (help)" : "");
}

}  // namespace varnel
