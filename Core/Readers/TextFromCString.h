#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Foundation/UTF8.h"

namespace varnel {

/// The text of a C character buffer: its bytes up to, not including, the first zero byte (all of
/// them when there is none), decoded as UTF-8 with every ill-formed sequence replaced by U+FFFD
/// (one replacement per maximal ill-formed subpart). An empty buffer, or one that begins with a
/// zero byte, gives empty text.
std::string textFromCString(std::span<const std::uint8_t> buffer);
std::string textFromCString(std::span<const char> buffer);

}  // namespace varnel
