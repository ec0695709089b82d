#pragma once

#include <nlohmann/json.hpp>

#include "Core/Samples/SampleBatch.h"

namespace varnel {

/// One batch as a JSON object whose keys are the records' field names, in their order: every
/// figure present in the batch, absent ones left out (an empty list stays, as an empty array).
/// Dates are UTC texts with milliseconds ("2026-12-12T05:52:04.123Z"), intervals seconds, rates
/// bytes per second, sizes bytes. Extension payloads are opaque to the tool: only their modules are
/// listed.
nlohmann::ordered_json sampleBatchJSON(const sampling::SampleBatch& batch);

/// `date` as a UTC text with milliseconds.
std::string dateText(Date date);

}  // namespace varnel
