/*
 * Turns control-socket message trees into ServiceControlRequest values and back, and builds the
 * supervisor's reply trees. Decoding checks, in order, that the tree is a dictionary, that it has
 * exactly the two keys, the command text and a non-empty service, and returns the first error it
 * meets. Encoding writes the command through the same name table.
 */
#include "Platform/Service/Supervisor/ServiceControlRequest.h"

#include <array>
#include <string_view>

#include "Foundation/MessageReaders.h"

namespace varnel {
namespace {

// The order must stay that of ServiceControlCommand: decoding casts a position in this table to
// the enum, and encoding indexes it by the enum, so register_ (1) is written "register".
constexpr std::array<std::string_view, 4> commandNames = {"status", "register", "unregister",
                                                          "approveCommand"};

}  // namespace

std::expected<ServiceControlRequest, MessageDecodingError> ServiceControlRequest::fromMessage(
    const MessageTree& tree) {
    auto reader = MessageDictionaryReader::of(tree);
    if (!reader) return std::unexpected(std::move(reader.error()));
    if (auto keys = reader->requireExactlyKeys({"command", "service"}); !keys)
        return std::unexpected(std::move(keys.error()));
    auto command = reader->stringCase("command", commandNames);
    if (!command) return std::unexpected(std::move(command.error()));
    auto service = reader->string("service");
    if (!service) return std::unexpected(std::move(service.error()));
    // A name of zero characters decodes as a string, but it is refused here as corrupt data.
    if (service->empty()) return std::unexpected(reader->dataCorrupted("service", "empty service name"));
    return ServiceControlRequest{static_cast<ServiceControlCommand>(*command), std::move(*service)};
}

MessageTree ServiceControlRequest::toMessage() const {
    return MessageTree()
        .appending("command",
                   MessageTree::string(std::string(commandNames[static_cast<std::size_t>(command)])))
        .appending("service", MessageTree::string(service));
}

MessageTree serviceStatusReply(ServiceStatus status) {
    return MessageTree().appending("status",
                                   MessageTree::unsignedInteger(static_cast<std::uint64_t>(status)));
}

// Each word becomes one array element, in the order given.
MessageTree serviceApproveCommandReply(const std::vector<std::string>& command) {
    MessageTree::Array words;
    words.reserve(command.size());
    for (const std::string& word : command)
        words.push_back(MessageTree::string(word));
    return MessageTree().appending("approve", MessageTree::array(std::move(words)));
}

MessageTree serviceOkReply() { return MessageTree().appending("ok", MessageTree()); }

MessageTree serviceErrorReply(std::uint64_t code) {
    return MessageTree().appending("error", MessageTree::unsignedInteger(code));
}

}  // namespace varnel
