// libFuzzer entry for the decoding of the energy helper's replies. The input is one message tree.
#include "EnergyProtocol/KeepEnergyCountersFreshReply.h"
#include "Foundation/Fuzz/MessageRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return varnel::fuzz::checkRoundTrip<varnel::KeepEnergyCountersFreshReply>(data, size);
}
