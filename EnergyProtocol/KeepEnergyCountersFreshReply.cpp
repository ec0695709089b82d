/*
 * Encodes and decodes the helper's reply as a dictionary whose key names the case, "ok" or
 * "failure", and whose value is that case's payload dictionary. Decoding picks the case with
 * enumerationCase over caseNames, reads that key's dictionary and then the case's fields. The
 * first read that fails ends decoding with its error.
 */
#include "EnergyProtocol/KeepEnergyCountersFreshReply.h"

#include <array>
#include <string_view>

#include "Foundation/MessageReaders.h"

namespace varnel {

namespace {

// The index that enumerationCase returns is cast to Kind, so Kind's order must match the order of
// caseNames.
enum class Kind : std::size_t { ok, failure };
constexpr std::array<std::string_view, 2> caseNames{"ok", "failure"};

}  // namespace

MessageTree KeepEnergyCountersFreshReply::toMessage() const {
    if (const auto* ok = std::get_if<Ok>(&case_))
        return MessageTree().appending(
            "ok", MessageTree()
                      .appending("helperVersion", MessageTree::string(ok->helperVersion))
                      .appending("protocolVersion", MessageTree::unsignedInteger(ok->protocolVersion))
                      .appending("leaseSeconds", MessageTree::unsignedInteger(ok->leaseSeconds)));
    // Anything that is not Ok is Failure, the variant's only other alternative.
    const EnergyHelperError error = std::get<Failure>(case_).error;
    return MessageTree().appending(
        "failure", MessageTree().appending("_0", MessageTree::string(std::string(toString(error)))));
}

std::expected<KeepEnergyCountersFreshReply, MessageDecodingError> KeepEnergyCountersFreshReply::fromMessage(
    const MessageTree& tree) {
    auto reply = MessageDictionaryReader::of(tree);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto index = reply->enumerationCase(caseNames);
    if (!index) return std::unexpected(std::move(index.error()));
    auto payload = reply->dictionary(caseNames[*index]);
    if (!payload) return std::unexpected(std::move(payload.error()));
    if (static_cast<Kind>(*index) == Kind::failure) {
        auto raw = payload->string("_0");
        if (!raw) return std::unexpected(std::move(raw.error()));
        const auto error = energyHelperErrorFromString(*raw);
        // A string that names no case, such as "busy" or "RateLimited", becomes dataCorrupted at
        // "_0", with the text quoted.
        if (!error) return std::unexpected(payload->dataCorrupted("_0", "unknown value \"" + *raw + "\""));
        return failure(*error);
    }
    auto helperVersion = payload->string("helperVersion");
    if (!helperVersion) return std::unexpected(std::move(helperVersion.error()));
    auto protocolVersion = payload->unsignedInteger<std::uint32_t>("protocolVersion");
    if (!protocolVersion) return std::unexpected(std::move(protocolVersion.error()));
    // Reading the lease as uint8_t makes a value above 255, such as 300, fail rather than wrap.
    auto leaseSeconds = payload->unsignedInteger<std::uint8_t>("leaseSeconds");
    if (!leaseSeconds) return std::unexpected(std::move(leaseSeconds.error()));
    return ok(std::move(*helperVersion), *protocolVersion, *leaseSeconds);
}

}  // namespace varnel
