/*
 * Implements the controller client over a shared transport: open finds the service and opens one
 * connection, and each key operation fills a call structure and sends it through call, which
 * stamps the command and accepts only a full answer. keyInfo, read and write turn the answer's
 * result byte into nullopt, a value or a write outcome. maximumTemperature combines keyInfo with a
 * float read per key and keeps the highest reading that passes floatValue and isValidTemperature.
 * The free functions convert a float to and from its four little-endian value bytes and build fan
 * keys from an index and a suffix.
 */
#include "FanHelper/SMCClient.h"

#include <bit>
#include <cmath>
#include <utility>

#include "Sensors/Access/SMCDataType.h"

namespace varnel {

std::unique_ptr<SMCClient> SMCClient::open(std::shared_ptr<SMCTransport> transport) {
    if (!transport) return nullptr;
    const std::optional<std::uint32_t> service = transport->findService();
    if (!service) return nullptr;
    const SMCTransport::OpenResult opened = transport->open(*service);
    // The service is given back right after the open, whatever its outcome; the client keeps only
    // the connection handle.
    transport->releaseService(*service);
    // A zero handle counts as a failure even with return code 0, so a constructed client always
    // holds a nonzero connection.
    if (opened.returnCode != 0 || opened.handle == 0) return nullptr;
    return std::unique_ptr<SMCClient>(new SMCClient(std::move(transport), opened.handle));
}

SMCClient::SMCClient(std::shared_ptr<SMCTransport> transport, std::uint32_t connection) noexcept
    : transport_(std::move(transport)), connection_(connection) {}

// Only open constructs a client, and it does so only after a successful open, so there is always a
// connection to close here.
SMCClient::~SMCClient() { transport_->close(connection_); }

std::optional<SMCCallStructure> SMCClient::call(const SMCCallStructure& request, SMCCommand command) {
    // The request is copied so that setting the command leaves the caller's structure as it was.
    SMCCallStructure sent = request;
    sent.setCommand(command);
    SMCCallStructure answer;
    const SMCTransport::CallResult result =
        transport_->callStructure(connection_, smcStructureSelector, sent.raw(), answer.raw());
    // A failed call and a short answer are treated alike, so callers only ever see a fully filled
    // structure.
    if (result.returnCode != 0 || result.outputSize != SMCCallStructure::size) return std::nullopt;
    return answer;
}

std::optional<FanSMCKeyInfo> SMCClient::keyInfo(SMCKey key) {
    SMCCallStructure request;
    request.setKey(key);
    const std::optional<SMCCallStructure> answer = call(request, SMCCommand::keyInfo);
    // A nonzero result byte means the controller rejected the key, which is reported as no info.
    if (!answer || answer->result() != 0) return std::nullopt;
    return FanSMCKeyInfo{answer->keyInfoSize(), SMCDataType(answer->keyInfoType()),
                         answer->keyInfoAttributes()};
}

std::optional<SMCBytes> SMCClient::read(SMCKey key, SMCKeyInfo info) {
    // Sizes outside 1…capacity are refused before any exchange, so no request ever claims more
    // value bytes than the buffer holds.
    if (info.size < 1 || info.size > SMCBytes::capacity) return std::nullopt;
    SMCCallStructure request;
    request.setKey(key);
    request.setKeyInfoSize(info.size);
    request.setKeyInfoType(info.type.code);
    const std::optional<SMCCallStructure> answer = call(request, SMCCommand::read);
    if (!answer || answer->result() != 0) return std::nullopt;
    return answer->valueBytes();
}

SMCWriteOutcome SMCClient::write(SMCKey key, std::uint32_t size, const SMCBytes& bytes) {
    if (size < 1 || size > SMCBytes::capacity) return SMCWriteOutcome::callFailed();
    SMCCallStructure request;
    request.setKey(key);
    request.setKeyInfoSize(size);
    request.setValueBytes(bytes);
    const std::optional<SMCCallStructure> answer = call(request, SMCCommand::writeBytes);
    if (!answer) return SMCWriteOutcome::callFailed();
    // A refusal is kept apart from a failed exchange: it carries the controller's nonzero result
    // code.
    if (answer->result() != 0) return SMCWriteOutcome::refused(answer->result());
    return SMCWriteOutcome::accepted();
}

std::optional<float> SMCClient::maximumTemperature(std::span<const SMCKey> keys) {
    std::optional<float> highest;
    for (const SMCKey key : keys) {
        const std::optional<FanSMCKeyInfo> info = keyInfo(key);
        // Keys whose info is not exactly smcFloatInfo are skipped, never converted from another
        // type.
        if (!info || info->info() != smcFloatInfo) continue;
        SMCCallStructure request;
        request.setKey(key);
        request.setKeyInfoSize(smcFloatInfo.size);
        const std::optional<SMCCallStructure> answer = call(request, SMCCommand::read);
        if (!answer || answer->result() != 0) continue;
        // Infinity and not-a-number give no float value and are no temperature either.
        const std::optional<float> reading = floatValue(answer->valueBytes(), smcFloatInfo);
        if (!reading || !isValidTemperature(*reading)) continue;
        // A key that fails at any step is skipped; with no valid key, highest stays empty.
        if (!highest || *reading > *highest) highest = *reading;
    }
    return highest;
}

std::optional<float> floatValue(const SMCBytes& bytes, SMCKeyInfo info) noexcept {
    if (info != smcFloatInfo) return std::nullopt;
    // Byte 3 is widened before the shift by 24 so the shift happens in an unsigned type. For
    // example, bytes 00 00 80 3F form the word 0x3F800000, which is 1.0f.
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24));
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

SMCBytes floatBytes(float value) noexcept {
    const auto word = std::bit_cast<std::uint32_t>(value);
    return SMCBytes{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

std::optional<SMCKey> fanKey(int index, std::string_view suffix) noexcept {
    // For example, fanKey(3, "md") builds F3md, while fanKey(10, "md") is nullopt because the
    // index must fit in one digit.
    if (index < 0 || index > 9 || suffix.size() != 2) return std::nullopt;
    const char text[] = {'F', static_cast<char>('0' + index), suffix[0], suffix[1]};
    return SMCKey::fromText(std::string_view(text, 4));
}

bool isValidTemperature(float celsius) noexcept {
    // A reading of exactly 0 is rejected as well, so a sensor that reports zero counts as giving
    // no temperature.
    return std::isfinite(celsius) && celsius != 0 && celsius >= -20 && celsius <= 150;
}

}  // namespace varnel
