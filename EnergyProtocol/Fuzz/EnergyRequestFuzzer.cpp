// libFuzzer entry for the energy helper's strict request decoding. The input is one message tree.
#include "EnergyProtocol/KeepEnergyCountersFresh.h"
#include "Foundation/Fuzz/MessageRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return varnel::fuzz::checkRoundTrip<varnel::KeepEnergyCountersFresh>(data, size);
}
