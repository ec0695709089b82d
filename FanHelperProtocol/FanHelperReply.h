#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FanHelperProtocol/FanHelperError.h"
#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"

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
        /// One fan as the helper reads it, so that an application whose own sensors see no fan
        /// can show the fans the helper drives: its limits and present speed in rpm, each absent
        /// where the controller gives none.
        struct Reading {
            std::uint8_t index = 0;
            std::optional<float> minimumRPM;
            std::optional<float> maximumRPM;
            std::optional<float> rpm;
            friend bool operator==(const Reading&, const Reading&) = default;
        };
        Fans() = default;
        Fans(std::uint8_t count_, bool manualControl_, std::vector<Reading> readings_ = {})
            : count(count_), manualControl(manualControl_), readings(std::move(readings_)) {}

        std::uint8_t count = 0;
        bool manualControl = false;
        /// At most `count`, by rising index below `count`; none from a helper that does not read
        /// its fans for the application.
        std::vector<Reading> readings;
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
        return Hello{std::move(helperVersion), protocolVersion, std::move(fans)};
    }
    static FanHelperReply ok(std::uint8_t leaseSeconds) { return Ok{leaseSeconds}; }
    static FanHelperReply failure(FanHelperError error) { return Failure{error}; }

    const Case& value() const noexcept { return case_; }

    /// One case key with the payload's dictionary: {hello {helperVersion S, protocolVersion U,
    /// and when known fans {count U, manualControl B, and when there are any readings
    /// [{index U, minimumRPM F, maximumRPM F, rpm F, each figure only when known}]}}},
    /// {ok {leaseSeconds U}} or {failure {_0 <error>}}.
    MessageTree toMessage() const;

    /// Plain enumeration decoding of what the application receives: exactly one of "hello", "ok",
    /// "failure" among the keys (others are not considered; "Invalid number of keys found,
    /// expected one." otherwise); the payload's named fields are read, its other keys ignored. A
    /// hello without "fans" (an older helper's) has none; one with "fans" needs both its fields.
    /// Fans without "readings" (an older helper's) have none; readings are refused when there are
    /// more than `count`, when an index is not below `count` or not above the one before, or when
    /// a figure is not a finite, non-negative number.
    static std::expected<FanHelperReply, MessageDecodingError> fromMessage(const MessageTree& tree);

    friend bool operator==(const FanHelperReply&, const FanHelperReply&) = default;

private:
    Case case_;
};

}  // namespace varnel
