#include "Platform/Simulated/SimulatedSMCDevice.h"

#include <algorithm>
#include <cstdlib>

namespace varnel {

namespace {

// Return codes of the structure call in the kernel's style (any non-zero value is a failure).
constexpr std::int32_t notOpenReturnCode = static_cast<std::int32_t>(0xE00002CD);
constexpr std::int32_t badArgumentReturnCode = static_cast<std::int32_t>(0xE00002C2);
// The result byte of a command the controller does not know.
constexpr std::uint8_t unknownCommandResult = 0x01;

}  // namespace

std::optional<std::uint32_t> SimulatedSMCDevice::findService() {
    if (!hasService_) return std::nullopt;
    ++servicesHeld_;
    return serviceObject;
}

void SimulatedSMCDevice::releaseService(std::uint32_t service) {
    // Releasing what was never handed out is a fault of the caller, not a state to simulate.
    if (service != serviceObject || servicesHeld_ == 0) std::abort();
    --servicesHeld_;
}

SMCTransport::OpenResult SimulatedSMCDevice::open(std::uint32_t service) {
    if (service != serviceObject || servicesHeld_ == 0) return {badArgumentReturnCode, 0};
    if (openReturnCode_ != 0) return {openReturnCode_, 0};
    ++opens_;
    if (zeroHandle_) return {0, 0};
    const std::uint32_t handle = nextHandle_++;
    openHandles_.insert(handle);
    return {0, handle};
}

void SimulatedSMCDevice::close(std::uint32_t handle) {
    ++closes_;
    openHandles_.erase(handle);
}

SMCTransport::CallResult SimulatedSMCDevice::callStructure(
    std::uint32_t handle, std::uint32_t selector, std::span<const std::uint8_t, SMCCallStructure::size> input,
    std::span<std::uint8_t, SMCCallStructure::size> output) {
    SMCCallStructure::Bytes raw{};
    std::copy(input.begin(), input.end(), raw.begin());
    const SMCCallStructure structure(raw);
    calls_.push_back({selector, structure});

    if (!openHandles_.contains(handle)) return {notOpenReturnCode, 0};
    if (selector != smcStructureSelector) return {badArgumentReturnCode, 0};
    if (callReturnCode_ != 0) return {callReturnCode_, 0};
    const SMCCallStructure reply = answer(structure);
    std::copy(reply.raw().begin(), reply.raw().end(), output.begin());
    return {0, outputSize_};
}

SMCCallStructure SimulatedSMCDevice::answer(const SMCCallStructure& input) const {
    SMCCallStructure reply;
    switch (input.command()) {
        case static_cast<std::uint8_t>(SMCCommand::keyInfo): {
            const SimulatedSMCKey* entry = table_.find(input.key());
            if (!entry) {
                reply.setResult(SMCCallStructure::keyNotFoundResult);
            } else if (entry->result) {
                reply.setResult(*entry->result);
            } else {
                reply.setKeyInfoSize(entry->info.size);
                reply.setKeyInfoType(entry->info.type.code);
            }
            return reply;
        }
        case static_cast<std::uint8_t>(SMCCommand::read): {
            const SimulatedSMCKey* entry = table_.find(input.key());
            if (!entry) {
                reply.setResult(SMCCallStructure::keyNotFoundResult);
            } else if (entry->result || entry->readResult) {
                reply.setResult(entry->result ? *entry->result : *entry->readResult);
            } else {
                reply.setValueBytes(entry->bytes);
            }
            return reply;
        }
        case static_cast<std::uint8_t>(SMCCommand::keyAtIndex): {
            const std::vector<SimulatedSMCKey>& keys = table_.keys();
            if (input.index() >= keys.size()) {
                reply.setResult(SMCCallStructure::keyNotFoundResult);
            } else {
                reply.setKey(keys[input.index()].key);
            }
            return reply;
        }
        default:
            reply.setResult(unknownCommandResult);
            return reply;
    }
}

}  // namespace varnel
