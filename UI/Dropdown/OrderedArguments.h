#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace varnel {

/// `text` with its "%@" placeholders replaced by `values` in order, the first by the first: how the
/// catalog's texts with several arguments take them ("%@ free of %@ · %@"). A value is inserted
/// verbatim and never searched for placeholders itself; placeholders without a value stay.
std::string withArguments(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace varnel
