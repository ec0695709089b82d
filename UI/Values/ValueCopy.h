#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include "UI/Values/Clipboard.h"
#include "UI/Values/PublicAddressState.h"

namespace varnel::ValueCopy {

/// How long the confirmation of a copy stays visible.
inline constexpr std::chrono::seconds confirmation{1};

/// The text to copy for a shown text: none stays none; otherwise the text trimmed of Unicode
/// white space and line breaks at both ends, or none when that leaves nothing or the missing
/// value "—".
std::optional<std::string> copyable(const std::optional<std::string>& shown);

/// The address of the `value` case after the same rules; none for every other case.
std::optional<std::string> copyable(const PublicAddressState& state);

/// Puts `text` on `clipboard` as plain text and answers whether the clipboard now holds exactly
/// that text, so a caller never confirms a copy that did not happen. The previous contents are
/// not cleared first: a refused write leaves them as they were.
bool copy(std::string_view text, Clipboard& clipboard);

}  // namespace varnel::ValueCopy
