#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace varnel::test {

/// The bytes of the fixture file `relative` (under VARNEL_FIXTURES); fails the test and gives
/// nothing when it cannot be read.
std::vector<std::byte> fixtureBytes(std::string_view relative);

}  // namespace varnel::test
