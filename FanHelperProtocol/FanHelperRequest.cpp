/*
 * Wraps a command with the sender's protocol version in a two-key dictionary and decodes it
 * strictly. The key set is checked before any value is read, then the version, and then the
 * command's dictionary through FanHelperCommand::fromMessage.
 */
#include "FanHelperProtocol/FanHelperRequest.h"

#include "Foundation/MessageReaders.h"

namespace varnel {

MessageTree FanHelperRequest::toMessage() const {
    return MessageTree()
        .appending("protocolVersion", MessageTree::unsignedInteger(protocolVersion))
        .appending("command", command.toMessage());
}

std::expected<FanHelperRequest, MessageDecodingError> FanHelperRequest::fromMessage(const MessageTree& tree) {
    auto request = MessageDictionaryReader::of(tree);
    if (!request) return std::unexpected(std::move(request.error()));
    if (auto keys = request->requireExactlyKeys({"protocolVersion", "command"}); !keys)
        return std::unexpected(keys.error());
    auto version = request->unsignedInteger<std::uint32_t>("protocolVersion");
    if (!version) return std::unexpected(std::move(version.error()));
    auto commandDictionary = request->dictionary("command");
    if (!commandDictionary) return std::unexpected(std::move(commandDictionary.error()));
    auto command = FanHelperCommand::fromMessage(*commandDictionary);
    if (!command) return std::unexpected(std::move(command.error()));
    // The constructor takes the command first and the version second, the reverse of the fields'
    // declared order.
    return FanHelperRequest(std::move(*command), *version);
}

}  // namespace varnel
