#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"
#include "Updates/ErrorInfo.h"
#include "Updates/UpdateInfo.h"
#include "Updates/Updater/Ed25519Key.h"

namespace varnel {

/// One update of the feed.
struct FeedItem {
    /// The build: dotted decimal numbers ("340", "2.1.340").
    std::string version;
    std::string displayVersion;
    std::optional<std::string> notes;
    std::optional<std::string> notesFormat;
    bool critical = false;
    /// The archive's address (https only).
    std::string url;
    /// The archive's exact size in bytes.
    std::int64_t length = 0;
    /// The Ed25519 signature of the whole archive.
    std::vector<std::uint8_t> signature;

    UpdateInfo info() const;
};

/// The publisher's signed stamp on a feed: its place in the publisher's sequence of feeds (each
/// feed published gets a larger number than the one before; one re-signed with a later date may
/// keep its number) and when it was signed.
struct FeedFreshness {
    std::int64_t sequence = 0;
    Date published;

    friend bool operator==(const FeedFreshness&, const FeedFreshness&) = default;
};

/// The feed's signed payload.
struct UpdateFeed {
    std::string identifier;
    std::vector<FeedItem> items;
    /// From the payload's "sequence" (a whole number from 1) and "published" (seconds since the
    /// epoch, UTC), which come together; none for a feed of the earlier format without them.
    std::optional<FeedFreshness> freshness;

    /// The largest feed answer read, and the largest archive downloaded.
    static constexpr std::size_t maximumBytes = std::size_t{1} << 20;
    static constexpr std::int64_t maximumArchiveBytes = std::int64_t{512} << 20;
    /// The deepest nesting of arrays and objects read.
    static constexpr int maximumDepth = 16;

    /// The feed of an answer `{"payload": base64, "signature": base64}`: the signature is checked
    /// with `key` over the payload's bytes before they are read as JSON; the payload must name
    /// `identifier`. Fails with the updater's `unreadableFeed` (not our format, not our
    /// application, an item that is not whole, a stamp that is not whole) or `badSignature`.
    static std::expected<UpdateFeed, ErrorInfo> decode(std::string_view answer, const Ed25519Key& key,
                                                       std::string_view identifier);
    /// The payload alone, unsigned (the second step of `decode`).
    static std::expected<UpdateFeed, ErrorInfo> decodePayload(std::string_view payload,
                                                              std::string_view identifier);
};

/// Whether `build` is dotted decimal numbers.
bool isBuildNumber(std::string_view build) noexcept;

/// `left` against `right`, number by number ("10" after "9"; a missing number counts as 0, so
/// "2" equals "2.0"); both must be build numbers.
std::strong_ordering compareBuilds(std::string_view left, std::string_view right) noexcept;

/// Why no update is offered.
enum class NoUpdateReason : std::uint8_t {
    undetermined,
    onLatestVersion,
    onNewerThanLatestVersion,
};

/// What a feed offers the running build.
struct FeedChoice {
    /// The newest item, when it is newer than the running build (never an older one).
    std::optional<FeedItem> offer;
    NoUpdateReason reason = NoUpdateReason::undetermined;
    /// The newest item of the feed, offered or not.
    std::optional<FeedItem> latest;
};

FeedChoice chooseUpdate(const UpdateFeed& feed, std::string_view runningBuild);

/// The oldest feed an automatic check accepts: a publisher signs its feed again at least this often.
inline constexpr std::chrono::days maximumFeedAge{30};

/// Whether a feed of `freshness` may be taken, given the newest sequence taken before
/// (`newestSequence`, none before any stamped feed), the time `now` and whether the check is an
/// automatic one. Refused with the updater's `outdatedFeed`: a sequence below the newest taken (a
/// replay of an older feed); a feed without a stamp once a stamped one was taken; for an automatic
/// check, a feed published more than `maximumFeedAge` before `now`. A feed without a stamp is taken
/// while none was (the earlier format).
std::optional<ErrorInfo> refusedAsOutdated(const std::optional<FeedFreshness>& freshness,
                                           std::optional<std::int64_t> newestSequence, Date now,
                                           bool automatic);

}  // namespace varnel
