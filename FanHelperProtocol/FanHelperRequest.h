#pragma once

#include <cstdint>
#include <expected>

#include "FanHelperProtocol/FanHelperCommand.h"
#include "FanHelperProtocol/FanHelperProtocol.h"
#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// One request to the fan-control helper: the protocol version the sender speaks and the command.
/// Equal member by member.
struct FanHelperRequest {
    explicit FanHelperRequest(FanHelperCommand command_,
                              std::uint32_t protocolVersion_ = FanHelperProtocol::version)
        : protocolVersion(protocolVersion_), command(std::move(command_)) {}

    std::uint32_t protocolVersion;
    FanHelperCommand command;

    /// {protocolVersion U, command {…}}.
    MessageTree toMessage() const;

    /// Strict decoding of what the helper receives: the keys exactly {"protocolVersion",
    /// "command"} ("unexpected keys", before anything is read), then the version as an unsigned
    /// 32-bit integer, then the command. The version's value is the helper's to judge.
    static std::expected<FanHelperRequest, MessageDecodingError> fromMessage(const MessageTree& tree);

    friend bool operator==(const FanHelperRequest&, const FanHelperRequest&) = default;
};

}  // namespace varnel
