/*
 * Wraps an SMC user client opened through a transport. connect finds the service, opens a client,
 * accepts it only if "#KEY" gives a plausible count, and releases the service either way. lookUp,
 * read and key each fill a zeroed 80-byte record and send it through call, which sets the command
 * byte and demands a full 80-byte reply. The destructor closes any non-zero handle, so each
 * failure path in connect either leaves the handle for it or closes and zeroes it first.
 */
#include "Sensors/Access/SMCConnection.h"

#include <utility>

#include "Sensors/Access/SMCDecoder.h"

namespace varnel {

SMCConnection::SMCConnection(std::shared_ptr<SMCTransport> transport) noexcept
    : transport_(std::move(transport)) {}

SMCConnection::~SMCConnection() {
    if (connection_ != 0) transport_->close(connection_);
}

std::expected<std::shared_ptr<SMCConnection>, UnavailableReason> SMCConnection::connect(
    std::shared_ptr<SMCTransport> transport) {
    const auto missing = std::unexpected(UnavailableReason::missing);
    if (!transport) return missing;
    // `new` is used here because the constructor is private.
    std::shared_ptr<SMCConnection> connection(new SMCConnection(std::move(transport)));
    SMCTransport& device = *connection->transport_;
    const std::optional<std::uint32_t> service = device.findService();
    if (!service) return missing;

    const SMCTransport::OpenResult opened = device.open(*service);
    // A handle that came with an error is still closed by the connection's release.
    connection->connection_ = opened.handle;
    // On a failed open the service is released and the connection is dropped, which closes any
    // handle it received.
    if (opened.returnCode != 0 || opened.handle == 0) {
        device.releaseService(*service);
        return missing;
    }

    const std::optional<std::uint32_t> count = connection->keyCount();
    if (!count || *count == 0 || *count > maximumKeyCount) {
        // Closed and zeroed here so that the destructor does not close the same handle again.
        device.close(connection->connection_);
        connection->connection_ = 0;
        device.releaseService(*service);
        return std::unexpected(UnavailableReason::unexpectedResponse);
    }
    // The service is released on success too; the connection keeps only the client handle.
    device.releaseService(*service);
    return connection;
}

std::shared_ptr<SMCConnection> SMCConnection::open(std::shared_ptr<SMCTransport> transport) {
    // value_or drops the reason and leaves nullptr.
    return connect(std::move(transport)).value_or(nullptr);
}

std::optional<SMCCallStructure> SMCConnection::call(SMCCommand command, const SMCCallStructure& input) {
    SMCCallStructure sent = input;
    sent.setCommand(command);
    SMCCallStructure received;
    const SMCTransport::CallResult result =
        transport_->callStructure(connection_, smcStructureSelector, sent.raw(), received.raw());
    // A short reply counts as a failure even when the return code is 0.
    if (result.returnCode != 0 || result.outputSize != SMCCallStructure::size) return std::nullopt;
    return received;
}

SMCKeyLookup SMCConnection::lookUp(SMCKey key) {
    SMCCallStructure input;
    input.setKey(key);
    const std::optional<SMCCallStructure> output = call(SMCCommand::keyInfo, input);
    if (!output) return SMCKeyLookup::failed();
    // Result 0 means found and 0x84 means notFound; any other result, like a failed call, is
    // failed.
    if (output->result() == 0) {
        return SMCKeyLookup::found({output->keyInfoSize(), SMCDataType(output->keyInfoType())});
    }
    if (output->result() == SMCCallStructure::keyNotFoundResult) return SMCKeyLookup::notFound();
    return SMCKeyLookup::failed();
}

std::optional<SMCBytes> SMCConnection::read(SMCKey key, SMCKeyInfo info) {
    // A size of 0 or above 32 is refused before any call is made.
    if (info.size < 1 || info.size > SMCBytes::capacity) return std::nullopt;
    SMCCallStructure input;
    input.setKey(key);
    input.setKeyInfoSize(info.size);  // the type is not sent
    const std::optional<SMCCallStructure> output = call(SMCCommand::read, input);
    if (!output || output->result() != 0) return std::nullopt;
    return output->valueBytes();
}

std::optional<SMCKey> SMCConnection::key(std::uint32_t index) {
    SMCCallStructure input;
    input.setIndex(index);
    const std::optional<SMCCallStructure> output = call(SMCCommand::keyAtIndex, input);
    if (!output || output->result() != 0) return std::nullopt;
    return output->key();
}

std::optional<std::uint32_t> SMCConnection::keyCount() {
    constexpr SMCKey countKey = smcKey("#KEY");
    constexpr SMCKeyInfo expected{4, SMCDataType::uint32};
    // Only exactly (4, "ui32") is accepted; big-endian bytes 00 00 04 D2 then decode to 1234.
    if (lookUp(countKey) != SMCKeyLookup::found(expected)) return std::nullopt;
    const std::optional<SMCBytes> bytes = read(countKey, expected);
    if (!bytes) return std::nullopt;
    const std::optional<double> count = SMCDecoder::decode(*bytes, expected);
    if (!count) return std::nullopt;
    // The decoded value comes from a 32-bit unsigned word, so the cast keeps it exact.
    return static_cast<std::uint32_t>(*count);
}

}  // namespace varnel
