// libFuzzer entry for the decoding of the fan helper's replies. The input is one message tree.
#include "FanHelperProtocol/FanHelperReply.h"
#include "Foundation/Fuzz/MessageRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return varnel::fuzz::checkRoundTrip<varnel::FanHelperReply>(data, size);
}
