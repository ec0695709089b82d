#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "EnergyProtocol/EnergyHelperError.h"
#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// The energy-counter helper's answer: the counters are being kept fresh (the helper's version
/// string, its protocol version and the lease granted, in seconds), or a refusal. Equal by case
/// and payload.
class KeepEnergyCountersFreshReply {
public:
    struct Ok {
        std::string helperVersion;
        std::uint32_t protocolVersion = 0;
        std::uint8_t leaseSeconds = 0;
        friend bool operator==(const Ok&, const Ok&) = default;
    };
    struct Failure {
        EnergyHelperError error = EnergyHelperError::unavailable;
        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using Case = std::variant<Ok, Failure>;

    KeepEnergyCountersFreshReply(Ok value) : case_(std::move(value)) {}
    KeepEnergyCountersFreshReply(Failure value) : case_(value) {}
    static KeepEnergyCountersFreshReply ok(std::string helperVersion, std::uint32_t protocolVersion,
                                           std::uint8_t leaseSeconds) {
        return Ok{std::move(helperVersion), protocolVersion, leaseSeconds};
    }
    static KeepEnergyCountersFreshReply failure(EnergyHelperError error) { return Failure{error}; }

    const Case& value() const noexcept { return case_; }

    /// {ok {helperVersion S, protocolVersion U, leaseSeconds U}} or {failure {_0 S(raw text)}}.
    MessageTree toMessage() const;

    /// Plain enumeration decoding of what the application receives: exactly one of "ok",
    /// "failure" among the keys (others are not considered; "Invalid number of keys found,
    /// expected one." otherwise); the payload's named fields are read, its other keys ignored;
    /// "_0" must be one of the five raw texts.
    static std::expected<KeepEnergyCountersFreshReply, MessageDecodingError> fromMessage(
        const MessageTree& tree);

    friend bool operator==(const KeepEnergyCountersFreshReply&,
                           const KeepEnergyCountersFreshReply&) = default;

private:
    Case case_;
};

}  // namespace varnel
