#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Sensors/Access/SMCCallStructure.h"

namespace varnel {

/// The platform's way to the SMC user client: finding the service, opening a client on it, the
/// structure call and closing. The connection (SMCConnection) does all packing and checking
/// above it. No peer on Linux speaks this structure, so the implementation in use is the
/// simulated SMC device of Platform/Simulated; an implementation is used by one thread at a time.
class SMCTransport {
public:
    struct OpenResult {
        std::int32_t returnCode = 0;  // 0 on success
        std::uint32_t handle = 0;     // the client handle; 0 is never a usable handle
    };

    struct CallResult {
        std::int32_t returnCode = 0;  // 0 on success
        std::size_t outputSize = 0;   // bytes written to the output
    };

    virtual ~SMCTransport() = default;

    /// The SMC service object, or nullopt when the machine has none. Every service found is given
    /// back with releaseService.
    virtual std::optional<std::uint32_t> findService() = 0;
    virtual void releaseService(std::uint32_t service) = 0;
    /// Opens a user client (connection type 0) on `service` for this process.
    virtual OpenResult open(std::uint32_t service) = 0;
    /// The structure call `selector` on the client `handle`: `input` in, `output` out.
    virtual CallResult callStructure(std::uint32_t handle, std::uint32_t selector,
                                     std::span<const std::uint8_t, SMCCallStructure::size> input,
                                     std::span<std::uint8_t, SMCCallStructure::size> output) = 0;
    /// Closes a client that open returned.
    virtual void close(std::uint32_t handle) = 0;
};

}  // namespace varnel
