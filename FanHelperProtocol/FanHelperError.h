#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "Foundation/MessageDecodingError.h"
#include "Foundation/MessageReaders.h"
#include "Foundation/MessageTree.h"

namespace varnel {

/// Why the fan-control helper refused a command. `outOfRange` carries the fan's minimum and
/// maximum speed (rpm), `smcError` the controller's own result byte or one of the helper's codes
/// below; the other cases carry nothing. Equal by kind and that kind's payload.
class FanHelperError {
public:
    enum class Kind : std::uint8_t {
        unsupportedProtocol,  ///< the request's protocol version is not the helper's
        unsupportedHardware,  ///< no write procedure or no usable speed limits for these fans
        noFans,               ///< the helper found no fans
        invalidIndex,         ///< the fan index is not below the number of fans
        outOfRange,           ///< a speed outside the fan's range
        rateLimited,          ///< too many changes to one fan within a short time
        busy,                 ///< another session has the fans under manual control
        smcError,             ///< a write to the fan controller was not confirmed
        thermalProtection,    ///< thermal protection has tripped
        invalidCurve,         ///< the curve breaks a curve rule other than the speed range
        noManualControl,      ///< a lease renewal while no session holds fans under manual control
        notConsoleUser,       ///< nobody is logged in at the console
    };
    static constexpr std::array<Kind, 12> allKinds{Kind::unsupportedProtocol,
                                                   Kind::unsupportedHardware,
                                                   Kind::noFans,
                                                   Kind::invalidIndex,
                                                   Kind::outOfRange,
                                                   Kind::rateLimited,
                                                   Kind::busy,
                                                   Kind::smcError,
                                                   Kind::thermalProtection,
                                                   Kind::invalidCurve,
                                                   Kind::noManualControl,
                                                   Kind::notConsoleUser};

    /// The codes of `smcError` that the helper assigns itself: the type or size the controller
    /// reports for a key is no longer the expected one; the value read back after the write and
    /// its retries differs from the value written; the call into the controller failed or gave no
    /// usable answer.
    static constexpr std::uint8_t typeMismatch = 240;
    static constexpr std::uint8_t notKept = 241;
    static constexpr std::uint8_t callFailed = 242;

    /// An error of `kind`; for `outOfRange` and `smcError` with a payload of zeros.
    FanHelperError(Kind kind) : kind_(kind) {}
    static FanHelperError outOfRange(float minimum, float maximum) {
        FanHelperError error(Kind::outOfRange);
        error.minimum_ = minimum;
        error.maximum_ = maximum;
        return error;
    }
    static FanHelperError smcError(std::uint8_t code) {
        FanHelperError error(Kind::smcError);
        error.code_ = code;
        return error;
    }

    Kind kind() const noexcept { return kind_; }
    /// The fan's speed range of `outOfRange`, rpm; 0 for other kinds.
    float minimum() const noexcept { return minimum_; }
    float maximum() const noexcept { return maximum_; }
    /// The code of `smcError`; 0 for other kinds.
    std::uint8_t code() const noexcept { return code_; }

    /// {<case name> {}}, {outOfRange {minimum F, maximum F}} or {smcError {code U}}.
    MessageTree toMessage() const;

    /// Plain enumeration decoding: exactly one case name among the keys (others are not
    /// considered; "Invalid number of keys found, expected one." otherwise); its value must be a
    /// dictionary, whose named payload fields are read and whose other keys are ignored.
    static std::expected<FanHelperError, MessageDecodingError> fromMessage(
        const MessageDictionaryReader& dictionary);

    friend bool operator==(const FanHelperError&, const FanHelperError&) = default;

private:
    Kind kind_;
    float minimum_ = 0;
    float maximum_ = 0;
    std::uint8_t code_ = 0;
};

/// The case's name as written in messages ("unsupportedProtocol", "outOfRange" …).
std::string_view toString(FanHelperError::Kind kind) noexcept;
/// The kind named exactly `text`, or nullopt.
std::optional<FanHelperError::Kind> fanHelperErrorKindFromString(std::string_view text) noexcept;

}  // namespace varnel
