#pragma once

#include <cstdint>

namespace varnel::bench {

/// Number of calls to the global operator new since the program started. The benchmark programs
/// replace operator new (AllocationCounter.cpp) so a benchmark can report allocations per
/// iteration: read the count before and after the timed loop and divide.
std::uint64_t allocationCount() noexcept;

}  // namespace varnel::bench
