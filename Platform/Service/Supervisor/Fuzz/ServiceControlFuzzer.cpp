// libFuzzer entry for the supervisor's control request decoding. The input is one message tree.
#include "Foundation/Fuzz/MessageRoundTrip.h"
#include "Platform/Service/Supervisor/ServiceControlRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return varnel::fuzz::checkRoundTrip<varnel::ServiceControlRequest>(data, size);
}
