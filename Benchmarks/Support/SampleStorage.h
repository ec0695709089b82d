#pragma once

#include <cstdint>

#include "Core/Samples/SampleBatch.h"

namespace varnel::bench {

/// The heap blocks that belong to the batch's own samples: one per non-empty list and per text too
/// long to sit inside its string. A pass that allocated only these allocated nothing else.
std::uint64_t ownStorage(const sampling::SampleBatch& batch);
std::uint64_t ownStorage(const sampling::CPUSample& sample);

}  // namespace varnel::bench
