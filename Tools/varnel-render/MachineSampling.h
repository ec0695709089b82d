#pragma once

#include <chrono>
#include <functional>

#include "Core/Samples/SampleBatch.h"

namespace varnel::render {

/// Runs the sampling engine with this machine's readers at `interval` for `batches` batches and
/// hands each batch to `onBatch` on the calling thread. False, with a line on standard error, when
/// the run could not finish.
bool sampleMachine(std::chrono::seconds interval, int batches,
                   const std::function<void(const sampling::SampleBatch&)>& onBatch);

}  // namespace varnel::render
