// The feed's signature, payload, build order and choice of update.

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Updates/Updater/Ed25519Key.h"
#include "Updates/Updater/Tests/Support/UpdatePeer.h"
#include "Updates/Updater/UpdateFeed.h"
#include "Updates/Updater/UpdaterError.h"

namespace varnel {
namespace update_feed_tests {

using Json = nlohmann::json;

// Reads the text two characters at a time, each pair as one base-16 byte, so "0a7f" gives {0x0a,
// 0x7f}. The loop runs only while i + 1 < size, so a lone last character is dropped rather than
// read half.
std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Copies the bytes into a std::string for the support code's encoder. The tests therefore encode
// with that encoder and decode with the updater's own reader, so the two are checked against each
// other.
std::string base64(const std::vector<std::uint8_t>& bytes) {
    return testing::UpdatePeer::base64(std::string(bytes.begin(), bytes.end()));
}

// The first two vectors of RFC 8032, section 7.1: an empty message and the one byte 0x72.
const std::vector<std::uint8_t> emptyKey =
    hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
// The two literals are joined into one string. Its 128 hex digits give the 64 bytes a signature
// has, and later checks cut this to 63.
const std::vector<std::uint8_t> emptySignature =
    hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25b"
        "f5f0595bbe24655141438e7a100b");
const std::vector<std::uint8_t> byteKey =
    hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
const std::vector<std::uint8_t> byteSignature =
    hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b"
        "2eaeb4302aeeb00d291612bb0c00");

// Each key must accept its own vector and refuse every change to message, key or signature. That
// covers another message, another key's signature, one flipped bit, one byte too few and no bytes
// at all.
TEST(Ed25519Key, ChecksTheStandardsVectorsAndNothingElse) {
    const auto empty = Ed25519Key::fromBase64(base64(emptyKey));
    const auto one = Ed25519Key::fromBase64(base64(byteKey));
    ASSERT_TRUE(empty && one);
    const std::vector<std::uint8_t> none, message{0x72};
    EXPECT_TRUE(empty->verifies(none, emptySignature));
    EXPECT_TRUE(one->verifies(message, byteSignature));

    EXPECT_FALSE(empty->verifies(message, emptySignature));  // another message
    EXPECT_FALSE(one->verifies(message, emptySignature));    // another key's signature
    auto flipped = byteSignature;
    // Byte 40 lies in the second 32 bytes of the signature. A check that compared only the first
    // half would still pass this copy.
    flipped[40] ^= 1;
    EXPECT_FALSE(one->verifies(message, flipped));
    // A span one byte short must be refused by its length and not read to 64 bytes.
    EXPECT_FALSE(one->verifies(message, std::span(byteSignature).first(63)));
    EXPECT_FALSE(one->verifies(message, {}));
}

TEST(Ed25519Key, Base64IsReadStrictly) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Padding must be exactly right: "YQ==" is one byte and "YWI=" two, but "YQ" and "YQ=" lack
    // padding and "Y===" has too much. Padding in the middle, a space, a trailing newline, a
    // second block after padding and the '-' character are all refused as well.
    for (const Case& c :
         {Case{"", ""}, Case{"YQ==", "a"}, Case{"YWI=", "ab"}, Case{"YWJj", "abc"},
          Case{"YR==", std::nullopt},  // bits left over
          Case{"YQ", std::nullopt}, Case{"YQ=", std::nullopt}, Case{"Y===", std::nullopt},
          Case{"YW=j", std::nullopt}, Case{"YW Jj", std::nullopt}, Case{"YWJj\n", std::nullopt},
          Case{"YQ==YQ==", std::nullopt}, Case{"YW-j", std::nullopt}}) {
        // Turning the result into an optional string lets one comparison cover both whether
        // decoding succeeded and which bytes came out.
        const auto decoded = decodeBase64(c.text);
        EXPECT_EQ(decoded ? std::optional<std::string>(std::string(decoded->begin(), decoded->end()))
                          : std::nullopt,
                  c.bytes)
            << '"' << c.text << '"';
    }
    // The base64 here is well formed, so only the decoded length can reject it: a key must be
    // exactly 32 bytes, and 31 or 33 are refused.
    EXPECT_FALSE(Ed25519Key::fromBase64(base64(std::vector<std::uint8_t>(31, 1))));
    EXPECT_FALSE(Ed25519Key::fromBase64(base64(std::vector<std::uint8_t>(33, 1))));
}

// Builds compare part by part as numbers. A missing part counts as zero ("2" equals "2.0"),
// leading zeros do not count ("007" equals "7"), and "2.10" is above "2.9". The 23-digit pair must
// still order correctly, so the parts cannot be read into a 64-bit integer.
TEST(UpdateFeed, BuildsCompareNumberByNumber) {
    struct Case {
        const char* left;
        const char* right;
        std::strong_ordering order;
    };
    for (const Case& c :
         {Case{"10", "9", std::strong_ordering::greater}, Case{"2.10", "2.9", std::strong_ordering::greater},
          Case{"2", "2.0", std::strong_ordering::equal}, Case{"2.0.1", "2", std::strong_ordering::greater},
          Case{"007", "7", std::strong_ordering::equal}, Case{"340", "341", std::strong_ordering::less},
          Case{"99999999999999999999999", "99999999999999999999998", std::strong_ordering::greater}}) {
        EXPECT_EQ(compareBuilds(c.left, c.right), c.order) << c.left << " vs " << c.right;
        // The same pair reversed must give the opposite order: for greater, (greater <=> 0) is
        // greater and 0 <=> greater is less, while equal stays equal.
        EXPECT_EQ(compareBuilds(c.right, c.left), 0 <=> (c.order <=> 0)) << c.right << " vs " << c.left;
    }
    // A build is one or more dot-separated runs of digits. Empty parts, letters, signs and
    // surrounding spaces are all refused.
    for (const char* text : {"", ".", "1.", ".1", "1..2", "1a", "-1", " 1", "1 "})
        EXPECT_FALSE(isBuildNumber(text)) << '"' << text << '"';
    EXPECT_TRUE(isBuildNumber("2.1.340"));
}

// Builds a feed item that passes every check for the given build, with a length of 1000.
// "somethingNew" shows that keys the reader does not know are skipped. At this stage only the
// signature's length is checked, so any 64 bytes will do.
Json item(const std::string& build) {
    return {{"version", build},
            {"displayVersion", "2." + build},
            {"url", "https://updates.test/" + build + ".tgz"},
            {"length", 1000},
            {"signature", base64(emptySignature)},
            {"somethingNew", {{"ignored", true}}}};
}

// Reads the payload without the signature step, against the identifier the feed must name.
std::expected<UpdateFeed, ErrorInfo> decode(const Json& payload) {
    return UpdateFeed::decodePayload(payload.dump(), "com.ostrand.VarnelZuvuz");
}

// Each bad case below changes one field of an otherwise good feed. Every one must make the whole
// feed unreadable, not just drop the item.
TEST(UpdateFeed, ThePayloadIsReadWholeOrNotAtAll) {
    const Json good{{"identifier", "com.ostrand.VarnelZuvuz"}, {"items", {item("200")}}, {"extra", 1}};
    const auto feed = decode(good);
    ASSERT_TRUE(feed) << feed.error().description;
    ASSERT_EQ(feed->items.size(), 1u);
    // The item's length comes through as the update's size.
    EXPECT_EQ(feed->items[0].info().size, 1000);
    // Notes stay empty when the item has none.
    EXPECT_FALSE(feed->items[0].notes);

    // Copies the good feed and replaces one key of its first item, so every failure can be traced
    // to that key alone.
    auto with = [&](const char* key, Json value) {
        Json changed = good;
        changed["items"][0][key] = std::move(value);
        return changed;
    };
    Json otherApplication = good;
    otherApplication["identifier"] = "com.example.Other";
    // "over 512 MiB" is (512 << 20) + 1 = 536870913 bytes, one past the cap. "a short signature"
    // is 63 bytes.
    const std::vector<std::pair<const char*, Json>> bad{
        {"another application", otherApplication},
        {"no items", Json{{"identifier", "com.ostrand.VarnelZuvuz"}}},
        {"http", with("url", "http://updates.test/a.tgz")},
        {"bare https", with("url", "https://")},
        {"a version that is no build", with("version", "2.1 beta")},
        {"no length", with("length", nullptr)},
        {"length 0", with("length", 0)},
        {"a fractional length", with("length", 10.5)},
        {"over 512 MiB", with("length", (std::int64_t{512} << 20) + 1)},
        {"a short signature", with("signature", base64(std::vector<std::uint8_t>(63, 0)))},
        {"critical as text", with("critical", "yes")},
        {"notes as a number", with("notes", 3)},
        {"an item that is no object", Json{{"identifier", "com.ostrand.VarnelZuvuz"}, {"items", {1}}}},
    };
    for (const auto& [what, payload] : bad) {
        const auto result = decode(payload);
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(result.error().code, static_cast<std::int64_t>(UpdaterErrorCode::unreadableFeed)) << what;
    }
}

TEST(UpdateFeed, TheSignatureIsCheckedBeforeThePayloadIsRead) {
    // The RFC's key signed the empty message: an empty payload passes the signature and then fails
    // as JSON; any other payload fails the signature first.
    const auto key = *Ed25519Key::fromBase64(base64(emptyKey));
    auto decodeAnswer = [&](const Json& answer) {
        return UpdateFeed::decode(answer.dump(), key, "com.ostrand.VarnelZuvuz");
    };
    const auto empty = decodeAnswer({{"payload", ""}, {"signature", base64(emptySignature)}});
    EXPECT_EQ(empty.error().code, static_cast<std::int64_t>(UpdaterErrorCode::unreadableFeed));
    // "{}" is valid JSON, but the signature belongs to the empty message. Getting badSignature
    // here rather than a parse result shows that the signature is checked first.
    const auto forged =
        decodeAnswer({{"payload", base64({'{', '}'})}, {"signature", base64(emptySignature)}});
    EXPECT_EQ(forged.error().code, static_cast<std::int64_t>(UpdaterErrorCode::badSignature));
    // An array, a payload that is not a string, truncated JSON and text one byte longer than
    // maximumBytes must all be unreadable. The oversized text is only spaces, so its size alone
    // refuses it.
    for (const std::string& answer : {std::string("[]"), std::string(R"({"payload": 1})"), std::string("{"),
                                      std::string(UpdateFeed::maximumBytes + 1, ' ')}) {
        const auto result = UpdateFeed::decode(answer, key, "com.ostrand.VarnelZuvuz");
        EXPECT_EQ(result.error().code, static_cast<std::int64_t>(UpdaterErrorCode::unreadableFeed))
            << answer.substr(0, 20);
    }
}

TEST(UpdateFeed, DeepNestingIsRefusedBeforeParsing) {
    Json payload{{"identifier", "com.ostrand.VarnelZuvuz"}, {"items", Json::array()}};
    // With maximumDepth of 3, "[[[]]]" becomes "[[]]". Its two arrays plus the outer object reach
    // exactly the cap.
    std::string deep(UpdateFeed::maximumDepth, '[');
    deep += std::string(UpdateFeed::maximumDepth, ']');
    payload["deep"] = Json::parse(deep.substr(1, deep.size() - 2));  // within the cap with the outer object
    EXPECT_TRUE(decode(payload));
    // The text is written by hand with 100000 levels, one wrapping the next, and it must be
    // refused without being read into a value.
    const std::string tooDeep = R"({"identifier": "com.ostrand.VarnelZuvuz", "items": [], "x": )" +
                                std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(UpdateFeed::decodePayload(tooDeep, "com.ostrand.VarnelZuvuz"));
    // Brackets inside strings do not count.
    payload["text"] = std::string(100, '[') + "\"\\";
    EXPECT_TRUE(decode(payload));
}

TEST(UpdateFeed, TheNewestBuildIsOfferedButNeverAnOlderOne) {
    UpdateFeed feed;
    // Each item goes through the full payload reader and is put into one feed in the order 99,
    // 340, 1000, 341. The newest is therefore neither first nor last, and 341 comes after 1000.
    for (const char* build : {"99", "340", "1000", "341"})
        feed.items.push_back(
            *decode({{"identifier", "com.ostrand.VarnelZuvuz"}, {"items", {item(build)}}})->items.begin());
    struct Case {
        const char* running;
        std::optional<std::string> offer;
        NoUpdateReason reason;
    };
    // Running 340 is offered 1000, not the 341 just above it. A running build equal to the newest,
    // including "1000.0" by the trailing-zero rule, is on the latest. One above is newer than the
    // latest. A running build that cannot be read gets no offer. latest is 1000 in every case.
    for (const Case& c : {Case{"340", "1000", NoUpdateReason::undetermined},
                          Case{"1000", std::nullopt, NoUpdateReason::onLatestVersion},
                          Case{"1000.0", std::nullopt, NoUpdateReason::onLatestVersion},
                          Case{"1001", std::nullopt, NoUpdateReason::onNewerThanLatestVersion},
                          Case{"not a build", std::nullopt, NoUpdateReason::undetermined}}) {
        const FeedChoice choice = chooseUpdate(feed, c.running);
        EXPECT_EQ(choice.offer ? std::optional(choice.offer->version) : std::nullopt, c.offer) << c.running;
        EXPECT_EQ(choice.reason, c.reason) << c.running;
        ASSERT_TRUE(choice.latest);
        EXPECT_EQ(choice.latest->version, "1000");
    }
    // An empty feed has no latest item.
    EXPECT_FALSE(chooseUpdate(UpdateFeed{}, "1").latest);
}

}  // namespace update_feed_tests
}  // namespace varnel

namespace varnel {
namespace update_feed_tests {

TEST(FeedItem, TheUpdateItOffers) {
    FeedItem item;
    item.version = "341";
    item.displayVersion = "2.1";
    item.notes = "Fixes";
    item.critical = true;
    // A length of zero or below gives no size rather than a size that makes no sense.
    for (const std::int64_t length : {std::int64_t{0}, std::int64_t{-1}}) {
        item.length = length;
        EXPECT_EQ(item.info().size, std::nullopt) << length;
    }
    item.length = std::numeric_limits<std::int64_t>::max();
    // The largest 64-bit length passes through unchanged.
    EXPECT_EQ(item.info(), (UpdateInfo{"2.1", "341", "Fixes", std::nullopt, item.length, true}));
}

}  // namespace update_feed_tests
}  // namespace varnel

namespace varnel {
namespace update_feed_tests {

TEST(UpdateFeed, TheStampComesWholeOrTheFeedIsUnreadable) {
    const Json base{{"identifier", "com.ostrand.VarnelZuvuz"}, {"items", {item("200")}}};
    auto stamped = [&](Json sequence, Json published) {
        Json payload = base;
        // A null argument leaves its key out, so stamped(7, nullptr) has a sequence but no
        // "published".
        if (!sequence.is_null()) payload["sequence"] = std::move(sequence);
        if (!published.is_null()) payload["published"] = std::move(published);
        return payload;
    };
    // The earlier format, without a stamp, still reads.
    const auto plain = decode(base);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->freshness, std::nullopt);
    // 2026-12-01T00:00:00Z.
    const auto good = decode(stamped(7, 1796083200));
    ASSERT_TRUE(good) << good.error().description;
    // The published count is read as whole seconds since the epoch.
    EXPECT_EQ(good->freshness, (FeedFreshness{7, Date(std::chrono::seconds(1796083200))}));
    // This is accepted, while 9223372037 is refused below. Multiplied by one billion, 9223372036
    // still fits a signed 64-bit integer and 9223372037 does not.
    const auto latest = decode(stamped(7, std::int64_t{9223372036}));
    ASSERT_TRUE(latest) << latest.error().description;

    // A stamp needs both keys. The sequence must be a positive whole number, and the date a whole
    // number of seconds that is not negative and within the range a date holds.
    const std::vector<std::pair<const char*, Json>> bad{
        {"a sequence without a date", stamped(7, nullptr)},
        {"a date without a sequence", stamped(nullptr, 1796083200)},
        {"sequence 0", stamped(0, 1796083200)},
        {"a negative sequence", stamped(-3, 1796083200)},
        {"a fractional sequence", stamped(7.5, 1796083200)},
        {"a sequence as text", stamped("7", 1796083200)},
        {"a date as text", stamped(7, "2026-12-01T00:00:00Z")},
        {"a date before 1970", stamped(7, -1)},
        {"a date past the last second a date holds (2262)", stamped(7, std::int64_t{9223372037})},
        {"a date in the year 2539", stamped(7, std::int64_t{17967083200})},
        {"a date past the year 9999", stamped(7, std::int64_t{253402300800})},
    };
    for (const auto& [what, payload] : bad) {
        const auto result = decode(payload);
        ASSERT_FALSE(result) << what;
        EXPECT_EQ(result.error().code, static_cast<std::int64_t>(UpdaterErrorCode::unreadableFeed)) << what;
    }
}

TEST(UpdateFeed, AnOlderStampIsAReplayAndAStaleOneIsRefusedToAutomaticChecks) {
    using std::chrono::days;
    // A fixed now makes every age exact: fresh is one day old and stale is 31.
    const Date now = Date(std::chrono::seconds(1796083200));
    const FeedFreshness fresh{7, now - days(1)};
    const FeedFreshness stale{7, now - days(31)};
    struct Case {
        const char* what;
        std::optional<FeedFreshness> feed;
        std::optional<std::int64_t> newest;
        bool automatic;
        bool refused;
    };
    // The cases set out the rules. A sequence below the newest one kept is refused whoever asked,
    // while equal or above is taken. An unstamped feed is taken only while no sequence is kept. An
    // age of more than 30 days refuses automatic checks only. A date ahead of the clock is not
    // refused.
    const std::vector<Case> cases{
        {"the first stamped feed", fresh, std::nullopt, true, false},
        {"a newer sequence", fresh, 6, true, false},
        {"the same sequence again", fresh, 7, true, false},
        {"an older sequence", fresh, 8, true, true},
        {"an older sequence, asked for by the user", fresh, 8, false, true},
        {"no stamp before any", std::nullopt, std::nullopt, true, false},
        {"no stamp after a stamped feed", std::nullopt, 7, true, true},
        {"no stamp after a stamped feed, asked for by the user", std::nullopt, 7, false, true},
        {"30 days old", FeedFreshness{7, now - days(30)}, 7, true, false},
        {"31 days old, automatic", stale, 7, true, true},
        {"31 days old, asked for by the user", stale, 7, false, false},
        {"dated ahead of this clock", FeedFreshness{7, now + days(2)}, 7, true, false},
    };
    for (const Case& c : cases) {
        const std::optional<ErrorInfo> refusal = refusedAsOutdated(c.feed, c.newest, now, c.automatic);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.what;
        if (refusal) {
            // Every refusal carries the outdated-feed code and reaches the user as the
            // outdated-feed problem.
            EXPECT_EQ(refusal->code, static_cast<std::int64_t>(UpdaterErrorCode::outdatedFeed)) << c.what;
            EXPECT_EQ(updateProblem(&*refusal), UpdateOutcome::of(UpdateProblem::outdatedFeed)) << c.what;
        }
    }
}

}  // namespace update_feed_tests
}  // namespace varnel
