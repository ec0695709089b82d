/*
 * Encodes and decodes the helper's replies, each a single case key ("hello", "ok" or "failure")
 * whose value is a payload dictionary. fansMessage builds hello's optional fans block and its
 * per-fan readings, and decodeReadings reads them back; both are driven by the same figures table,
 * so keys and fields stay paired. Decoding checks the case, then the payload's named fields in
 * order. Optional parts that an older helper leaves out decode as absent or empty, while parts
 * that are present must be well formed. A failure's payload is handed to FanHelperError's decoder.
 */
#include "FanHelperProtocol/FanHelperReply.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "Foundation/MessageReaders.h"

namespace varnel {

namespace {

enum class ReplyKind : std::size_t { hello, ok, failure };
// The position here must match ReplyKind, because fromMessage casts the found index to it.
constexpr std::array<std::string_view, 3> caseNames{"hello", "ok", "failure"};

MessageTree caseMessage(ReplyKind kind, MessageTree payload) {
    return MessageTree().appending(std::string(caseNames[static_cast<std::size_t>(kind)]),
                                   std::move(payload));
}

using Reading = FanHelperReply::Fans::Reading;

// The figures of one reading, by key; each written and read only when known.
constexpr std::array<std::pair<std::string_view, std::optional<float> Reading::*>, 3> figures{{
    {"minimumRPM", &Reading::minimumRPM},
    {"maximumRPM", &Reading::maximumRPM},
    {"rpm", &Reading::rpm},
}};

MessageTree fansMessage(const FanHelperReply::Fans& fans) {
    MessageTree::Dictionary message{{"count", MessageTree::unsignedInteger(fans.count)},
                                    {"manualControl", MessageTree::boolean(fans.manualControl)}};
    // With no readings the key is left out, and decodeReadings turns an absent key back into an
    // empty vector, so both forms decode to equal values.
    if (fans.readings.empty()) return MessageTree::dictionary(std::move(message));
    MessageTree::Array readings;
    readings.reserve(fans.readings.size());
    for (const Reading& reading : fans.readings) {
        MessageTree::Dictionary entry{{"index", MessageTree::unsignedInteger(reading.index)}};
        // Only known figures are written; an unknown one is left out and not sent as a
        // placeholder.
        for (const auto& [key, figure] : figures)
            if (const std::optional<float>& value = reading.*figure)
                entry.push_back({std::string(key), MessageTree::floatingPoint(*value)});
        readings.push_back(MessageTree::dictionary(std::move(entry)));
    }
    message.push_back({"readings", MessageTree::array(std::move(readings))});
    return MessageTree::dictionary(std::move(message));
}

std::expected<std::vector<Reading>, MessageDecodingError> decodeReadings(const MessageDictionaryReader& fans,
                                                                         std::uint8_t count) {
    std::vector<Reading> readings;
    // An older helper reads none.
    if (!fans.contains("readings")) return readings;
    auto array = fans.array("readings");
    if (!array) return std::unexpected(std::move(array.error()));
    // This is checked before any element is decoded; for example, count 2 with three elements is
    // refused outright.
    if (array->size() > count) return std::unexpected(array->dataCorrupted("more readings than fans"));
    readings.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
        auto element = array->dictionary(i);
        if (!element) return std::unexpected(std::move(element.error()));
        auto index = element->unsignedInteger<std::uint8_t>("index");
        if (!index) return std::unexpected(std::move(index.error()));
        // Indices must be below count and strictly rising. With count 3, [0, 2] passes, while [1,
        // 1], [2, 0] and [3] are each refused at the offending element.
        if (*index >= count || (!readings.empty() && *index <= readings.back().index))
            return std::unexpected(element->dataCorrupted("index", "no fan of its own"));
        Reading reading;
        reading.index = *index;
        for (const auto& [key, figure] : figures) {
            // An absent figure stays nullopt; a present one must decode as a 32-bit float.
            if (!element->contains(key)) continue;
            auto value = element->float32(key);
            if (!value) return std::unexpected(std::move(value.error()));
            // NaN, infinities and negative values such as -1 are refused, since no speed takes
            // them.
            if (!std::isfinite(*value) || *value < 0)
                return std::unexpected(element->dataCorrupted(key, "not a speed"));
            reading.*figure = *value;
        }
        readings.push_back(reading);
    }
    return readings;
}

}  // namespace

MessageTree FanHelperReply::toMessage() const {
    if (const auto* hello = std::get_if<Hello>(&case_)) {
        // The lambda builds the shared helperVersion and protocolVersion fields, so both branches
        // start from the same payload.
        const auto payload = [hello] {
            return MessageTree()
                .appending("helperVersion", MessageTree::string(hello->helperVersion))
                .appending("protocolVersion", MessageTree::unsignedInteger(hello->protocolVersion));
        };
        if (!hello->fans) return caseMessage(ReplyKind::hello, payload());
        return caseMessage(ReplyKind::hello, payload().appending("fans", fansMessage(*hello->fans)));
    }
    if (const auto* ok = std::get_if<Ok>(&case_))
        return caseMessage(
            ReplyKind::ok,
            MessageTree().appending("leaseSeconds", MessageTree::unsignedInteger(ok->leaseSeconds)));
    // Failure is the only alternative left, and its error sits under the key "_0".
    return caseMessage(ReplyKind::failure,
                       MessageTree().appending("_0", std::get<Failure>(case_).error.toMessage()));
}

std::expected<FanHelperReply, MessageDecodingError> FanHelperReply::fromMessage(const MessageTree& tree) {
    auto reply = MessageDictionaryReader::of(tree);
    if (!reply) return std::unexpected(std::move(reply.error()));
    auto index = reply->enumerationCase(caseNames);
    if (!index) return std::unexpected(std::move(index.error()));
    auto payload = reply->dictionary(caseNames[*index]);
    if (!payload) return std::unexpected(std::move(payload.error()));
    // Failure breaks out of the switch and is decoded after it.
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
            // Count is read before the readings because decodeReadings bounds them by it.
            auto count = fans->unsignedInteger<std::uint8_t>("count");
            if (!count) return std::unexpected(std::move(count.error()));
            const MessageTree* manual = fans->find("manualControl");
            // A missing key and a non-boolean value are both reported as a type mismatch.
            if (manual == nullptr || manual->asBoolean() == nullptr)
                return std::unexpected(fans->typeMismatch("manualControl is no boolean"));
            auto readings = decodeReadings(*fans, *count);
            if (!readings) return std::unexpected(std::move(readings.error()));
            return hello(std::move(*helperVersion), *protocolVersion,
                         Fans{*count, *manual->asBoolean(), std::move(*readings)});
        }
        case ReplyKind::ok: {
            // The lease is read as an 8-bit unsigned integer, the width of Ok::leaseSeconds.
            auto leaseSeconds = payload->unsignedInteger<std::uint8_t>("leaseSeconds");
            if (!leaseSeconds) return std::unexpected(std::move(leaseSeconds.error()));
            return ok(*leaseSeconds);
        }
        case ReplyKind::failure:
            break;
    }
    auto errorDictionary = payload->dictionary("_0");
    if (!errorDictionary) return std::unexpected(std::move(errorDictionary.error()));
    // The error's own decoder reads its single case key and that case's payload.
    auto error = FanHelperError::fromMessage(*errorDictionary);
    if (!error) return std::unexpected(std::move(error.error()));
    return failure(*error);
}

}  // namespace varnel
