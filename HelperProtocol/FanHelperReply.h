#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"
#include "HelperProtocol/FanHelperError.h"

namespace varnel {

/// The fan-control helper's answer to one request: its version string and protocol version, and
/// the fans it found with whether it can drive them (hello), the lease the session now holds in seconds (ok:
/// 30 while it keeps a fan under manual control, 0 when it holds none), or a refusal. Equal by case and
/// payload.
class FanHelperReply {
public:
    /// The fans the helper found and whether it puts them under manual control: it does when it
    /// has a write procedure for its controller (an allowed hwmon driver, or a verified chip of
    /// the simulated controller).
    struct Fans {
        std::uint8_t count = 0;
        bool manualControl = false;
        friend bool operator==(const Fans&, const Fans&) = default;
    };
    struct Hello {
        std::string helperVersion;
        std::uint32_t protocolVersion = 0;
        /// None from a helper that does not report its fans.
        std::optional<Fans> fans;
        friend bool operator==(const Hello&, const Hello&) = default;
    };
    struct Ok {
        std::uint8_t leaseSeconds = 0;
        friend bool operator==(const Ok&, const Ok&) = default;
    };
    struct Failure {
        FanHelperError error;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using Case = std::variant<Hello, Ok, Failure>;

    FanHelperReply(Hello value) : case_(std::move(value)) {}
    FanHelperReply(Ok value) : case_(value) {}
    FanHelperReply(Failure value) : case_(value) {}
    static FanHelperReply hello(std::string helperVersion, std::uint32_t protocolVersion,
                                std::optional<Fans> fans = std::nullopt) {
        return Hello{std::move(helperVersion), protocolVersion, fans};
    }
    static FanHelperReply ok(std::uint8_t leaseSeconds) { return Ok{leaseSeconds}; }
    static FanHelperReply failure(FanHelperError error) { return Failure{error}; }

    const Case& value() const noexcept { return case_; }

    /// One case key with the payload's dictionary: {hello {helperVersion S, protocolVersion U,
    /// and when known fans {count U, manualControl B}}},
    /// {ok {leaseSeconds U}} or {failure {_0 <error>}}.
    MessageTree toMessage() const;

    /// Plain enumeration decoding of what the application receives: exactly one of "hello", "ok",
    /// "failure" among the keys (others are not considered; "Invalid number of keys found,
    /// expected one." otherwise); the payload's named fields are read, its other keys ignored. A
    /// hello without "fans" (an older helper's) has none; one with "fans" needs both its fields.
    static std::expected<FanHelperReply, MessageDecodingError> fromMessage(const MessageTree& tree);

    friend bool operator==(const FanHelperReply&, const FanHelperReply&) = default;

private:
    Case case_;
};

}  // namespace varnel
