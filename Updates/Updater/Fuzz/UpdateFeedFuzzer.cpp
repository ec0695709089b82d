// The feed on arbitrary answers and payloads: it must give a feed or an error, never crash, read
// out of bounds or recurse without end; every item it keeps is whole (a build number, an https
// address, a length in range, a 64-byte signature), a stamp is whole and an older stamp is always
// refused, and no older build is ever offered.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Updates/Updater/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const Ed25519Key key(std::array<std::uint8_t, Ed25519Key::keySize>{1, 2, 3});
    (void)UpdateFeed::decode(text, key, "com.ostrand.VarnelZuvuz");
    const auto feed = UpdateFeed::decodePayload(text, "com.ostrand.VarnelZuvuz");
    if (!feed) return 0;
    for (const FeedItem& item : feed->items) {
        if (!isBuildNumber(item.version) || !item.url.starts_with("https://")) __builtin_trap();
        if (item.length <= 0 || item.length > UpdateFeed::maximumArchiveBytes) __builtin_trap();
        if (item.signature.size() != Ed25519Key::signatureSize) __builtin_trap();
    }
    if (feed->freshness) {
        const FeedFreshness& stamp = *feed->freshness;
        if (stamp.sequence < 1) __builtin_trap();
        if (refusedAsOutdated(stamp, stamp.sequence, stamp.published, true)) __builtin_trap();
        if (stamp.sequence < INT64_MAX &&
            !refusedAsOutdated(stamp, stamp.sequence + 1, stamp.published, false))
            __builtin_trap();
    }
    const FeedChoice choice = chooseUpdate(*feed, "100");
    if (choice.offer && compareBuilds(choice.offer->version, "100") <= 0) __builtin_trap();
    if (!feed->items.empty() && !choice.latest) __builtin_trap();
    return 0;
}
