/*
 * Encodes a fan-helper command as a dictionary keyed by "kind" and decodes one strictly. toMessage
 * picks the case from the variant and writes the kind entry first, adding index and mode only for
 * setFan. fromMessage reads the kind before it checks keys, then calls that case's factory, and it
 * hands setFan's mode dictionary to FanModeRequest.
 */
#include "FanHelperProtocol/FanHelperCommand.h"

#include <array>
#include <string_view>

namespace varnel {

namespace {

// The encoded kinds, in the order of the message's kind enumeration.
enum class CommandKind : std::size_t { hello, setFan, renewLease, restoreAutomatic };
// The table is indexed by CommandKind's value, and fromMessage casts stringCase's position back to
// CommandKind, so this order must match the enumeration's.
constexpr std::array<std::string_view, 4> commandKindNames{"hello", "setFan", "renewLease",
                                                           "restoreAutomatic"};

MessageTree kindText(CommandKind kind) {
    return MessageTree::string(std::string(commandKindNames[static_cast<std::size_t>(kind)]));
}

MessageTree kindOnly(CommandKind kind) { return MessageTree().appending("kind", kindText(kind)); }

}  // namespace

MessageTree FanHelperCommand::toMessage() const {
    // SetFan is tested first because it is the only case with a payload; the other three carry
    // only their kind.
    if (const auto* setFan = std::get_if<SetFan>(&case_)) {
        return kindOnly(CommandKind::setFan)
            .appending("index", MessageTree::unsignedInteger(setFan->index))
            .appending("mode", setFan->mode.toMessage());
    }
    if (std::holds_alternative<Hello>(case_)) return kindOnly(CommandKind::hello);
    if (std::holds_alternative<RenewLease>(case_)) return kindOnly(CommandKind::renewLease);
    // RestoreAutomatic is the only alternative left after the three checks above.
    return kindOnly(CommandKind::restoreAutomatic);
}

std::expected<FanHelperCommand, MessageDecodingError> FanHelperCommand::fromMessage(
    const MessageDictionaryReader& dictionary) {
    auto kind = dictionary.stringCase("kind", commandKindNames);
    if (!kind) return std::unexpected(std::move(kind.error()));
    // Because the kind is read before the key check, an unknown kind is reported as such and not
    // as unexpected keys.
    if (static_cast<CommandKind>(*kind) != CommandKind::setFan) {
        if (auto keys = dictionary.requireExactlyKeys({"kind"}); !keys) return std::unexpected(keys.error());
        if (static_cast<CommandKind>(*kind) == CommandKind::hello) return hello();
        if (static_cast<CommandKind>(*kind) == CommandKind::renewLease) return renewLease();
        return restoreAutomatic();
    }
    if (auto keys = dictionary.requireExactlyKeys({"kind", "index", "mode"}); !keys)
        return std::unexpected(keys.error());
    auto index = dictionary.unsignedInteger<std::uint8_t>("index");
    if (!index) return std::unexpected(std::move(index.error()));
    auto modeDictionary = dictionary.dictionary("mode");
    if (!modeDictionary) return std::unexpected(std::move(modeDictionary.error()));
    auto mode = FanModeRequest::fromMessage(*modeDictionary);
    if (!mode) return std::unexpected(std::move(mode.error()));
    return setFan(*index, std::move(*mode));
}

}  // namespace varnel
