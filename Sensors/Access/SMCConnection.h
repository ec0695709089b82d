#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "Sensors/Access/SMCBackend.h"
#include "Sensors/Access/SMCCallStructure.h"
#include "Sensors/Access/SMCCommand.h"
#include "Sensors/Access/SMCTransport.h"
#include "Sensors/Access/SourceStatus.h"

namespace varnel {

/// An open SMC user client: the three read-only commands through one 80-byte structure call.
/// Exists only while open (handle not 0, a plausible key count); the last holder's release
/// closes the handle. No cache, no lock: one thread at a time (the sampling thread).
class SMCConnection final : public SMCBackend {
public:
    /// The largest key count a working SMC reports; more, or none, means a broken one.
    static constexpr std::uint32_t maximumKeyCount = 20000;

    /// Opens the SMC through `transport`: finds the service, opens a client, and accepts it only
    /// when "#KEY" gives a count from 1 to 20000. nullptr otherwise, with no handle left open and
    /// the service given back.
    static std::shared_ptr<SMCConnection> open(std::shared_ptr<SMCTransport> transport);
    /// `open` with the reason of a failure: `missing` when there is no transport or service or no
    /// client can be opened; `unexpectedResponse` when "#KEY" cannot be read or is not 1…20000.
    static std::expected<std::shared_ptr<SMCConnection>, UnavailableReason> connect(
        std::shared_ptr<SMCTransport> transport);

    ~SMCConnection() override;
    SMCConnection(const SMCConnection&) = delete;
    SMCConnection& operator=(const SMCConnection&) = delete;

    /// The client handle; never 0 on an open connection.
    std::uint32_t connection() const noexcept { return connection_; }

    /// The number of keys "#KEY" reports: it must be found as (4, "ui32") and read; nullopt
    /// otherwise.
    std::optional<std::uint32_t> keyCount();

    SMCKeyLookup lookUp(SMCKey key) override;
    /// nullopt without any call when info.size is not 1…32.
    std::optional<SMCBytes> read(SMCKey key, SMCKeyInfo info) override;
    std::optional<SMCKey> key(std::uint32_t index) override;

    /// The structure call: `input` with its command byte set to `command`, sent with selector 2.
    /// nullopt when the call returns an error or fills other than 80 bytes.
    std::optional<SMCCallStructure> call(SMCCommand command, const SMCCallStructure& input);

private:
    explicit SMCConnection(std::shared_ptr<SMCTransport> transport) noexcept;

    std::shared_ptr<SMCTransport> transport_;
    std::uint32_t connection_ = 0;
};

}  // namespace varnel
