/*
 * Decodes a signed update feed and decides which update, if any, to offer. An envelope JSON object
 * carries a base64 payload and signature, and the signature is checked with an Ed25519 key before
 * the payload is parsed. The payload must name the expected identifier and list items, each
 * validated by readItem, and any bad item rejects the whole feed. It may also carry a sequence and
 * publication date, which refusedAsOutdated checks against the newest sequence taken before.
 * chooseUpdate picks the highest build using compareBuilds and offers it only when it is newer
 * than the running build.
 */
#include "Updates/Updater/UpdateFeed.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <utility>

#include "Foundation/JSONReading.h"
#include "Updates/Updater/UpdaterError.h"

namespace varnel {

namespace {

using Json = nlohmann::json;

// Builds an unreadableFeed error from a lowercase clause, so "it is too large" becomes "The update
// feed is not readable: it is too large."
ErrorInfo unreadable(std::string why) {
    return updaterError(UpdaterErrorCode::unreadableFeed,
                        "The update feed is not readable: " + std::move(why) + ".");
}

// Whether `text` nests arrays and objects no deeper than `limit` (strings skipped), checked before
// the parser, which recurses, sees it.
bool nestsAtMost(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the character after it, so an escaped quote such as \" does not
            // end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[1]]" reaches depth 2 and passes, while "[[[1]]]" fails at its
            // third bracket.
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> parse(std::string_view text) {
    if (!nestsAtMost(text, UpdateFeed::maximumDepth)) return std::nullopt;
    // With no callback and exceptions off, invalid JSON yields a discarded value instead of
    // throwing.
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<std::string> textMember(const Json& object, std::string_view key) {
    const Json* value = jsonMember(object, key);
    // An absent key and a non-string value both give nothing, so a number stored under a text key
    // is refused rather than converted.
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Returns the first failing check as a clause, which decodePayload wraps into the unreadable-feed
// message.
std::expected<FeedItem, std::string> readItem(const Json& value) {
    if (!value.is_object()) return std::unexpected("an item is not an object");
    FeedItem item;
    auto version = textMember(value, "version");
    if (!version || !isBuildNumber(*version)) return std::unexpected("an item has no build number");
    item.version = std::move(*version);
    auto display = textMember(value, "displayVersion");
    if (!display || display->empty()) return std::unexpected("an item has no display version");
    item.displayVersion = std::move(*display);
    // Both members are optional: an absent or null member leaves the item's default, but any other
    // non-string type is an error.
    for (auto [key, into] : {std::pair{"notes", &item.notes}, std::pair{"notesFormat", &item.notesFormat}}) {
        const Json* member = jsonMember(value, key);
        if (member == nullptr || member->is_null()) continue;
        if (!member->is_string()) return std::unexpected(std::string("an item's ") + key + " is not a text");
        *into = member->get<std::string>();
    }
    // The critical flag follows the same rule, with jsonBoolean deciding what counts as a Boolean.
    if (const Json* critical = jsonMember(value, "critical"); critical != nullptr && !critical->is_null()) {
        const auto flag = jsonBoolean(*critical);
        if (!flag) return std::unexpected("an item's critical flag is not a Boolean");
        item.critical = *flag;
    }
    auto url = textMember(value, "url");
    if (!url || !url->starts_with("https://") || url->size() == 8)
        return std::unexpected("an item has no https address");
    item.url = std::move(*url);
    const Json* length = jsonMember(value, "length");
    const auto bytes = length != nullptr ? jsonInteger(*length) : std::nullopt;
    // The length must lie between 1 and maximumArchiveBytes inclusive.
    if (!bytes || *bytes <= 0 || *bytes > UpdateFeed::maximumArchiveBytes)
        return std::unexpected("an item's length is missing or out of range");
    item.length = *bytes;
    const auto signature = textMember(value, "signature");
    auto signatureBytes = signature ? decodeBase64(*signature) : std::nullopt;
    // The signature must decode to exactly Ed25519Key::signatureSize bytes.
    if (!signatureBytes || signatureBytes->size() != Ed25519Key::signatureSize)
        return std::unexpected("an item has no signature");
    item.signature = std::move(*signatureBytes);
    return item;
}

}  // namespace

UpdateInfo FeedItem::info() const {
    UpdateInfo info;
    info.version = displayVersion;
    info.build = version;
    info.notes = notes;
    info.notesFormat = notesFormat;
    // The size is set only for a positive length, and every item accepted by readItem has one.
    if (length > 0) info.size = length;
    info.isCritical = critical;
    return info;
}

std::expected<UpdateFeed, ErrorInfo> UpdateFeed::decode(std::string_view answer, const Ed25519Key& key,
                                                        std::string_view identifier) {
    // The size limit is checked before any parsing, which bounds the work spent on an oversized
    // answer.
    if (answer.size() > maximumBytes) return std::unexpected(unreadable("it is too large"));
    const auto envelope = parse(answer);
    if (!envelope || !envelope->is_object()) return std::unexpected(unreadable("it is not a JSON object"));
    const auto payloadText = textMember(*envelope, "payload");
    const auto signatureText = textMember(*envelope, "signature");
    const auto payload = payloadText ? decodeBase64(*payloadText) : std::nullopt;
    const auto signature = signatureText ? decodeBase64(*signatureText) : std::nullopt;
    if (!payload || !signature) return std::unexpected(unreadable("it has no signed payload"));
    // Verification runs on the raw decoded payload bytes, so nothing in the payload is parsed
    // until the signature holds.
    if (!key.verifies(*payload, *signature))
        return std::unexpected(
            updaterError(UpdaterErrorCode::badSignature, "The update feed's signature is not valid."));
    return decodePayload(std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()),
                         identifier);
}

std::expected<UpdateFeed, ErrorInfo> UpdateFeed::decodePayload(std::string_view payload,
                                                               std::string_view identifier) {
    const auto document = parse(payload);
    if (!document || !document->is_object())
        return std::unexpected(unreadable("its payload is not a JSON object"));
    UpdateFeed feed;
    auto name = textMember(*document, "identifier");
    // The identifier must match exactly, so a validly signed feed for another application is
    // refused.
    if (!name || *name != identifier) return std::unexpected(unreadable("it is not this application's feed"));
    feed.identifier = std::move(*name);
    const Json* items = jsonMember(*document, "items");
    if (items == nullptr || !items->is_array()) return std::unexpected(unreadable("it has no list of items"));
    // An empty list gives a feed with no items, but one bad item rejects the whole feed.
    for (const Json& value : *items) {
        auto item = readItem(value);
        if (!item) return std::unexpected(unreadable(std::move(item.error())));
        feed.items.push_back(std::move(*item));
    }
    const Json* sequence = jsonMember(*document, "sequence");
    const Json* published = jsonMember(*document, "published");
    // Freshness is all or nothing. If neither member is present, freshness stays empty, but if
    // either is present, both must be valid.
    if (sequence != nullptr || published != nullptr) {
        const auto number = sequence != nullptr ? jsonInteger(*sequence) : std::nullopt;
        const auto seconds = published != nullptr ? jsonInteger(*published) : std::nullopt;
        if (!number || *number < 1)
            return std::unexpected(unreadable("its sequence is missing or not a count"));
        // Dates from 1970 to the last whole second a date holds (in 2262: it counts nanoseconds),
        // so that the time point cannot overflow.
        constexpr std::int64_t latest =
            std::chrono::duration_cast<std::chrono::seconds>(Date::duration::max()).count();
        if (!seconds || *seconds < 0 || *seconds > latest)
            return std::unexpected(unreadable("its publication date is missing or out of range"));
        feed.freshness = FeedFreshness{*number, Date(std::chrono::seconds(*seconds))};
    }
    return feed;
}

// Returns the error that refuses the feed, or nothing when the feed is accepted.
std::optional<ErrorInfo> refusedAsOutdated(const std::optional<FeedFreshness>& freshness,
                                           std::optional<std::int64_t> newestSequence, Date now,
                                           bool automatic) {
    auto outdated = [](std::string why) {
        return updaterError(UpdaterErrorCode::outdatedFeed, "The update feed is out of date: " + why + ".");
    };
    if (!freshness) {
        // A feed without freshness is accepted only while no sequence has been recorded.
        if (!newestSequence) return std::nullopt;
        return outdated("it carries no sequence, and one of sequence " + std::to_string(*newestSequence) +
                        " was taken before");
    }
    // Only a strictly smaller sequence is refused: with 7 taken before, a feed of sequence 7
    // passes and one of 6 fails.
    if (newestSequence && freshness->sequence < *newestSequence)
        return outdated("its sequence " + std::to_string(freshness->sequence) + " is older than " +
                        std::to_string(*newestSequence) + ", taken before");
    // The age limit applies only to automatic checks, so a manual check accepts an old feed whose
    // sequence is current.
    if (automatic && now - freshness->published > maximumFeedAge)
        return outdated("it was published more than " + std::to_string(maximumFeedAge.count()) + " days ago");
    return std::nullopt;
}

bool isBuildNumber(std::string_view build) noexcept {
    // Accepts digit runs joined by single dots, up to 64 characters: "1.20.3" passes, while
    // "1..2", ".1" and "1." fail.
    if (build.empty() || build.size() > 64) return false;
    bool digitBefore = false;
    for (const char c : build) {
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    // A false value here means the text ended on a dot.
    return digitBefore;
}

std::strong_ordering compareBuilds(std::string_view left, std::string_view right) noexcept {
    // Compares digit runs by length once leading zeros are gone, then by their digits, so numbers of
    // any length compare without overflow.
    auto next = [](std::string_view& text) {
        const std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        // Once one side runs out of parts, it keeps yielding "0", so "1.2" compares equal to
        // "1.2.0".
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
        // Leading zeros are stripped but one digit is kept, so "012" becomes "12" and "000"
        // becomes "0".
        while (part.size() > 1 && part.front() == '0')
            part.remove_prefix(1);
        return part.empty() ? std::string_view("0") : part;
    };
    while (!left.empty() || !right.empty()) {
        const std::string_view a = next(left);
        const std::string_view b = next(right);
        // "10" against "9" differs in length, 2 against 1, so 10 is greater without any
        // conversion.
        if (a.size() != b.size()) return a.size() <=> b.size();
        // Digit runs of equal length compare character by character in the same order as their
        // numbers.
        if (const int order = a.compare(b); order != 0) return order <=> 0;
    }
    return std::strong_ordering::equal;
}

FeedChoice chooseUpdate(const UpdateFeed& feed, std::string_view runningBuild) {
    FeedChoice choice;
    for (const FeedItem& item : feed.items)
        if (!choice.latest || compareBuilds(item.version, choice.latest->version) > 0) choice.latest = item;
    // The latest item is still reported when the running build is malformed, but with neither an
    // offer nor a reason.
    if (!choice.latest || !isBuildNumber(runningBuild)) return choice;
    const auto order = compareBuilds(choice.latest->version, runningBuild);
    // An update is offered only when it is strictly newer. An equal build gives onLatestVersion,
    // and an older one gives onNewerThanLatestVersion.
    if (order > 0)
        choice.offer = choice.latest;
    else
        choice.reason =
            order == 0 ? NoUpdateReason::onLatestVersion : NoUpdateReason::onNewerThanLatestVersion;
    return choice;
}

}  // namespace varnel
