/*
 * Encodes the request as a one-key dictionary and decodes it strictly. The key set is checked
 * before the version is read, so an extra, missing or renamed key fails as "unexpected keys"
 * before any type or range error on protocolVersion.
 */
#include "EnergyProtocol/KeepEnergyCountersFresh.h"

#include "Foundation/MessageReaders.h"

namespace varnel {

MessageTree KeepEnergyCountersFresh::toMessage() const {
    return MessageTree().appending("protocolVersion", MessageTree::unsignedInteger(protocolVersion));
}

std::expected<KeepEnergyCountersFresh, MessageDecodingError> KeepEnergyCountersFresh::fromMessage(
    const MessageTree& tree) {
    auto request = MessageDictionaryReader::of(tree);
    if (!request) return std::unexpected(std::move(request.error()));
    if (auto keys = request->requireExactlyKeys({"protocolVersion"}); !keys)
        return std::unexpected(keys.error());
    auto version = request->unsignedInteger<std::uint32_t>("protocolVersion");
    if (!version) return std::unexpected(std::move(version.error()));
    return KeepEnergyCountersFresh{*version};
}

}  // namespace varnel
