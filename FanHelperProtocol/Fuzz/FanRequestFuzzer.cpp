// libFuzzer entry for the fan helper's strict request decoding. The input is one message tree.
#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/Fuzz/MessageRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return varnel::fuzz::checkRoundTrip<varnel::FanHelperRequest>(data, size);
}
