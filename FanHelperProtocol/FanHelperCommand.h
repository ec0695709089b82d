#pragma once

#include <cstdint>
#include <expected>
#include <variant>

#include "FanHelperProtocol/FanModeRequest.h"
#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageReaders.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// What the application asks of the fan-control helper: put fan `index` (counted from 0) into a
/// mode, report the helper's version, extend the lease of the session that holds fans under
/// manual control, or put every fan back to automatic. Equal by case and payload.
class FanHelperCommand {
public:
    struct SetFan {
        std::uint8_t index = 0;
        FanModeRequest mode = FanModeRequest::automatic();
        friend bool operator==(const SetFan&, const SetFan&) = default;
    };
    struct Hello {
        friend bool operator==(const Hello&, const Hello&) = default;
    };
    struct RenewLease {
        friend bool operator==(const RenewLease&, const RenewLease&) = default;
    };
    struct RestoreAutomatic {
        friend bool operator==(const RestoreAutomatic&, const RestoreAutomatic&) = default;
    };
    using Case = std::variant<SetFan, Hello, RenewLease, RestoreAutomatic>;

    FanHelperCommand(SetFan value) : case_(std::move(value)) {}
    FanHelperCommand(Hello value) : case_(value) {}
    FanHelperCommand(RenewLease value) : case_(value) {}
    FanHelperCommand(RestoreAutomatic value) : case_(value) {}
    static FanHelperCommand setFan(std::uint8_t index, FanModeRequest mode) {
        return SetFan{index, std::move(mode)};
    }
    static FanHelperCommand hello() { return Hello{}; }
    static FanHelperCommand renewLease() { return RenewLease{}; }
    static FanHelperCommand restoreAutomatic() { return RestoreAutomatic{}; }

    const Case& value() const noexcept { return case_; }

    /// {kind "hello"}, {kind "renewLease"}, {kind "restoreAutomatic"}, or {kind "setFan", index U,
    /// mode {…}}, the kind first.
    MessageTree toMessage() const;

    /// Strict decoding: the kind ("hello", "setFan", "renewLease", "restoreAutomatic", exactly)
    /// before the key check; then the keys exactly as written ("unexpected keys"); for setFan then
    /// the index (an unsigned 8-bit integer) and then the mode.
    static std::expected<FanHelperCommand, MessageDecodingError> fromMessage(
        const MessageDictionaryReader& dictionary);

    friend bool operator==(const FanHelperCommand&, const FanHelperCommand&) = default;

private:
    Case case_;
};

}  // namespace varnel
