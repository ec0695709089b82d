// libFuzzer entry for the two decoders of fan control's stored settings (the user's custom curves
// and the GPU trigger). The input is the stored text; what decodes must encode (when its numbers
// have a JSON form) to text that decodes equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Fans/FanCustomCurves.h"
#include "Fans/FanGPUTrigger.h"

namespace {

template <class Value>
void checkRoundTrip(std::string_view text) {
    const auto decoded = Value::fromJSON(text);
    if (!decoded) return;
    const auto encoded = decoded->toJSON();
    if (!encoded) return;
    const auto again = Value::fromJSON(*encoded);
    if (!again || !(*again == *decoded)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkRoundTrip<varnel::FanCustomCurves>(text);
    checkRoundTrip<varnel::FanGPUTrigger>(text);
    return 0;
}
