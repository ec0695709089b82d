/*
 * Converts fan-helper errors to and from message trees and gives each kind its written name. The
 * name table, the Kind enumeration and allKinds share one order, so an enum value, a table
 * position and an allKinds position all stand for the same kind. Encoding nests the payload under
 * the case name. Decoding finds the single case key, maps its position to a kind, and then reads
 * only the payload fields that kind needs.
 */
#include "FanHelperProtocol/FanHelperError.h"

#include <array>

#include "Foundation/RawText.h"

namespace varnel {

namespace {

// Position i must name allKinds[i], because toString indexes this table by the enum's value and
// fromMessage maps a found position back through allKinds.
constexpr std::array<std::string_view, 12> kindNames{"unsupportedProtocol",
                                                     "unsupportedHardware",
                                                     "noFans",
                                                     "invalidIndex",
                                                     "outOfRange",
                                                     "rateLimited",
                                                     "busy",
                                                     "smcError",
                                                     "thermalProtection",
                                                     "invalidCurve",
                                                     "noManualControl",
                                                     "notConsoleUser"};

}  // namespace

std::string_view toString(FanHelperError::Kind kind) noexcept {
    return kindNames[static_cast<std::size_t>(kind)];
}

std::optional<FanHelperError::Kind> fanHelperErrorKindFromString(std::string_view text) noexcept {
    return caseFromRawText(text, FanHelperError::allKinds);
}

MessageTree FanHelperError::toMessage() const {
    MessageTree payload;
    // Kinds without a payload keep the empty tree, so they encode as {<name> {}}.
    if (kind_ == Kind::outOfRange)
        payload = MessageTree()
                      .appending("minimum", MessageTree::floatingPoint(minimum_))
                      .appending("maximum", MessageTree::floatingPoint(maximum_));
    else if (kind_ == Kind::smcError)
        payload = MessageTree().appending("code", MessageTree::unsignedInteger(code_));
    return MessageTree().appending(std::string(toString(kind_)), std::move(payload));
}

std::expected<FanHelperError, MessageDecodingError> FanHelperError::fromMessage(
    const MessageDictionaryReader& dictionary) {
    auto index = dictionary.enumerationCase(kindNames);
    if (!index) return std::unexpected(std::move(index.error()));
    const Kind kind = allKinds[*index];
    // The case's value must be a dictionary even for kinds that carry nothing.
    auto payload = dictionary.dictionary(kindNames[*index]);
    if (!payload) return std::unexpected(std::move(payload.error()));
    if (kind == Kind::outOfRange) {
        auto minimum = payload->float32("minimum");
        if (!minimum) return std::unexpected(std::move(minimum.error()));
        auto maximum = payload->float32("maximum");
        if (!maximum) return std::unexpected(std::move(maximum.error()));
        return outOfRange(*minimum, *maximum);
    }
    if (kind == Kind::smcError) {
        // The code is read as an 8-bit unsigned integer, which matches the width of code_.
        auto code = payload->unsignedInteger<std::uint8_t>("code");
        if (!code) return std::unexpected(std::move(code.error()));
        return smcError(*code);
    }
    return FanHelperError(kind);
}

}  // namespace varnel
