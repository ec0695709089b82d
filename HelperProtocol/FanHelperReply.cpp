/*
 * Converts a fan helper reply, one of hello, ok or failure, to and from a MessageTree with a
 * single member named after the case, whose dictionary carries that case's fields. toMessage picks
 * the case from the variant's alternative. fromMessage finds the case name through caseNames,
 * reads its dictionary and checks each field in turn, returning the reader's error at the first
 * one that is missing or has the wrong type.
 */
#include "HelperProtocol/FanHelperReply.h"

#include <array>
#include <string_view>

#include "Foundation/MessageReaders.h"

namespace varnel {

namespace {

enum class ReplyKind : std::size_t { hello, ok, failure };
// Indexed by ReplyKind: fromMessage casts the index it finds back to ReplyKind, so the two lists
// must keep the same order.
constexpr std::array<std::string_view, 3> caseNames{"hello", "ok", "failure"};

MessageTree caseMessage(ReplyKind kind, MessageTree payload) {
    return MessageTree().appending(std::string(caseNames[static_cast<std::size_t>(kind)]),
                                   std::move(payload));
}

}  // namespace

MessageTree FanHelperReply::toMessage() const {
    if (const auto* hello = std::get_if<Hello>(&case_)) {
        const auto payload = [hello] {
            return MessageTree()
                .appending("helperVersion", MessageTree::string(hello->helperVersion))
                .appending("protocolVersion", MessageTree::unsignedInteger(hello->protocolVersion));
        };
        // Without fans the payload holds only the two versions, the shape fromMessage accepts from
        // a helper that reports no fans.
        if (!hello->fans) return caseMessage(ReplyKind::hello, payload());
        return caseMessage(
            ReplyKind::hello,
            payload().appending(
                "fans", MessageTree()
                            .appending("count", MessageTree::unsignedInteger(hello->fans->count))
                            .appending("manualControl", MessageTree::boolean(hello->fans->manualControl))));
    }
    if (const auto* ok = std::get_if<Ok>(&case_))
        return caseMessage(
            ReplyKind::ok,
            MessageTree().appending("leaseSeconds", MessageTree::unsignedInteger(ok->leaseSeconds)));
    // Whatever is neither Hello nor Ok is encoded as Failure, with its error dictionary nested
    // under "_0".
    return caseMessage(ReplyKind::failure,
                       MessageTree().appending("_0", std::get<Failure>(case_).error.toMessage()));
}

std::expected<FanHelperReply, MessageDecodingError> FanHelperReply::fromMessage(const MessageTree& tree) {
    auto reply = MessageDictionaryReader::of(tree);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // The index counts into caseNames, so a reply named "ok" gives 1.
    auto index = reply->enumerationCase(caseNames);
    if (!index) return std::unexpected(std::move(index.error()));
    auto payload = reply->dictionary(caseNames[*index]);
    if (!payload) return std::unexpected(std::move(payload.error()));
    switch (static_cast<ReplyKind>(*index)) {
        case ReplyKind::hello: {
            auto helperVersion = payload->string("helperVersion");
            if (!helperVersion) return std::unexpected(std::move(helperVersion.error()));
            auto protocolVersion = payload->unsignedInteger<std::uint32_t>("protocolVersion");
            if (!protocolVersion) return std::unexpected(std::move(protocolVersion.error()));
            // An older helper does not say which fans it found.
            if (!payload->contains("fans")) return hello(std::move(*helperVersion), *protocolVersion);
            auto fans = payload->dictionary("fans");
            if (!fans) return std::unexpected(std::move(fans.error()));
            auto count = fans->unsignedInteger<std::uint8_t>("count");
            if (!count) return std::unexpected(std::move(count.error()));
            // manualControl is looked up by hand, so a missing member and one of another type both
            // give a type mismatch.
            const MessageTree* manual = fans->find("manualControl");
            if (manual == nullptr || manual->asBoolean() == nullptr)
                return std::unexpected(fans->typeMismatch("manualControl is no boolean"));
            return hello(std::move(*helperVersion), *protocolVersion, Fans{*count, *manual->asBoolean()});
        }
        case ReplyKind::ok: {
            // Read as std::uint8_t, like the fan count.
            auto leaseSeconds = payload->unsignedInteger<std::uint8_t>("leaseSeconds");
            if (!leaseSeconds) return std::unexpected(std::move(leaseSeconds.error()));
            return ok(*leaseSeconds);
        }
        // Leaves the switch so that the failure payload is decoded below, with its error under
        // "_0" as toMessage writes it.
        case ReplyKind::failure:
            break;
    }
    auto errorDictionary = payload->dictionary("_0");
    if (!errorDictionary) return std::unexpected(std::move(errorDictionary.error()));
    auto error = FanHelperError::fromMessage(*errorDictionary);
    if (!error) return std::unexpected(std::move(error.error()));
    return failure(*error);
}

}  // namespace varnel
