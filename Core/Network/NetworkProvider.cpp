#include "Core/Network/NetworkProvider.h"

#include "Core/Readers/ASCIIText.h"
#include "Core/Readers/StandardTextOrder.h"

#include <algorithm>
#include <utility>

namespace varnel {

namespace {

/// Up and running, not loopback.
constexpr std::uint32_t watchedMask = InterfaceFlag::up | InterfaceFlag::loopback | InterfaceFlag::running;
constexpr std::uint32_t watchedFlags = InterfaceFlag::up | InterfaceFlag::running;

constexpr bool isWatchable(std::uint32_t flags) noexcept { return (flags & watchedMask) == watchedFlags; }

/// The counters an interface had before a rebuild, kept for the same interface after it.
struct Remembered {
    std::string_view name;
    std::int32_t index = 0;
    std::optional<InterfaceCounters> previous;
};

}  // namespace

sampling::NetworkInterfaceKind interfaceKindFromName(std::string_view name) noexcept {
    if (name.starts_with("utun") || name.starts_with("ipsec") || name.starts_with("ppp"))
        return sampling::NetworkInterfaceKind::tunnel;
    if (name.starts_with("bridge")) return sampling::NetworkInterfaceKind::bridge;
    if (name.starts_with("pdp_ip")) return sampling::NetworkInterfaceKind::cellular;
    return sampling::NetworkInterfaceKind::other;
}

std::optional<std::string_view> displayedAddress(std::string_view text, AddressFamily family) noexcept {
    text = text.substr(0, text.find('%'));
    if (family == AddressFamily::ipv6 && text.size() >= 4 && asciiLowercase(text[0]) == 'f' &&
        asciiLowercase(text[1]) == 'e' && text[2] == '8' && text[3] == '0')
        return std::nullopt;
    return text;
}

NetworkProvider::NetworkProvider(std::unique_ptr<NetworkSource> source, std::shared_ptr<ChangeFlag> changes)
    : source_(std::move(source)), changes_(changes ? std::move(changes) : std::make_shared<ChangeFlag>()) {}

bool NetworkProvider::needsBaseline(const SampleContext& context) {
    return !baselineInstant_ || context.instant - *baselineInstant_ > context.maxBaselineAge;
}

void NetworkProvider::rescanIfNeeded(const SampleContext& context) {
    const bool changed = changes_->take();
    const Duration interval = listFailed_ ? std::min(listRetryInterval, rescanInterval_) : rescanInterval_;
    if (!changed && lastRescan_ && context.instant - *lastRescan_ <= interval) return;
    lastRescan_ = context.instant;
    rescan();
}

void NetworkProvider::rescan() {
    // Counters survive a rebuild for the same interface: same name (the first entry of a name wins)
    // and same index. An interface made again under an old name starts without counters, so the
    // new interface's counters are never measured against the old one's.
    std::vector<Remembered> remembered;
    remembered.reserve(tracked_.size());
    for (const Tracked& t : tracked_) {
        const bool known = std::any_of(remembered.begin(), remembered.end(),
                                       [&](const Remembered& r) { return r.name == t.name; });
        if (!known) remembered.push_back(Remembered{t.name, t.index, t.previous});
    }

    source_->readSystemInterfaces(systemInterfaces_);
    source_->readAddresses(addresses_);
    std::optional<std::string> primary = source_->primaryInterface(AddressFamily::ipv4);
    const bool hasIPv6Primary = !primary && source_->primaryInterface(AddressFamily::ipv6).has_value();
    isConnected_ = primary.has_value() || hasIPv6Primary;

    // A list that cannot be read is told apart from an empty one: the total is incomplete until a
    // rebuild reads it. It is asked again at the next change or after listRetryInterval, not at
    // every read.
    listFailed_ = !source_->readInterfaceList(entries_);

    std::vector<Tracked> list;
    for (const InterfaceEntry& entry : entries_) {
        if (!isWatchable(entry.counters.flags)) continue;
        Tracked t;
        t.index = entry.index;
        t.name = entry.name;
        const auto system = std::find_if(systemInterfaces_.rbegin(), systemInterfaces_.rend(),
                                         [&](const SystemInterface& s) { return s.name == entry.name; });
        if (system != systemInterfaces_.rend()) {
            t.displayName = system->displayName;
            t.kind = system->kind;
        } else {
            t.kind = interfaceKindFromName(entry.name);
        }
        for (const InterfaceAddress& address : addresses_) {
            if (address.name != entry.name) continue;
            const std::optional<std::string_view> text = displayedAddress(address.text, address.family);
            if (!text) continue;
            (address.family == AddressFamily::ipv4 ? t.ipv4 : t.ipv6).emplace_back(*text);
        }
        if (!countsTowardTotal(t.kind) && t.ipv4.empty() && t.ipv6.empty()) continue;
        const auto old = std::find_if(remembered.begin(), remembered.end(),
                                      [&](const Remembered& r) { return r.name == entry.name; });
        if (old != remembered.end() && old->index == entry.index) t.previous = old->previous;
        list.push_back(std::move(t));
    }

    // Display order: the primary interface, then the counted kinds, then the rest; each group by
    // name as shown.
    const auto rank = [&](const Tracked& t) {
        return (primary && t.name == *primary ? 0 : 2) + (countsTowardTotal(t.kind) ? 0 : 1);
    };
    std::stable_sort(list.begin(), list.end(), [&](const Tracked& a, const Tracked& b) {
        const int rankA = rank(a);
        const int rankB = rank(b);
        if (rankA != rankB) return rankA < rankB;
        return standardLess(a.name, b.name);
    });
    tracked_ = std::move(list);
    primaryInterface_ = std::move(primary);
    indexes_.clear();
    for (const Tracked& t : tracked_)
        indexes_.push_back(t.index);
    readings_.assign(tracked_.size(), std::nullopt);
}

void NetworkProvider::takeBaseline(const SampleContext& context) {
    rescanIfNeeded(context);
    source_->readCountersOf(indexes_, readings_);
    for (std::size_t i = 0; i < tracked_.size(); ++i)
        tracked_[i].previous = readings_[i];
    baselineInstant_ = context.instant;
}

std::optional<sampling::NetworkSample> NetworkProvider::sample(const SampleContext& context) {
    rescanIfNeeded(context);
    const double elapsed =
        baselineInstant_ ? std::max(seconds(context.instant - *baselineInstant_), 0.001) : 1.0;
    baselineInstant_ = context.instant;

    sampling::NetworkSample sample;
    sample.timestamp = context.date;
    sample.isTotalComplete = !listFailed_;
    sample.isConnected = isConnected_;
    sample.interfaces.reserve(tracked_.size());
    bool failed = false;
    source_->readCountersOf(indexes_, readings_);
    for (std::size_t i = 0; i < tracked_.size(); ++i) {
        Tracked& t = tracked_[i];
        const std::optional<InterfaceCounters>& now = readings_[i];
        const bool counted = countsTowardTotal(t.kind);
        if (!now || !isWatchable(now->flags)) {
            // Counters read after a gap must not be measured over the last interval alone, so the
            // next reading of this interface starts afresh. Its traffic is missing from the total.
            t.previous.reset();
            if (counted) sample.isTotalComplete = false;
            failed = true;
            continue;
        }
        const std::optional<InterfaceCounters> old = std::exchange(t.previous, now);
        std::optional<sampling::TransferRates> rates;
        if (!old || now->bytesIn < old->bytesIn || now->bytesOut < old->bytesOut) {
            if (counted) sample.isTotalComplete = false;
        } else {
            rates = sampling::TransferRates{static_cast<double>(now->bytesIn - old->bytesIn) / elapsed,
                                            static_cast<double>(now->bytesOut - old->bytesOut) / elapsed};
            if (counted) {
                sample.total.inBytesPerSecond += rates->inBytesPerSecond;
                sample.total.outBytesPerSecond += rates->outBytesPerSecond;
            }
        }
        if (t.ipv4.empty() && t.ipv6.empty()) continue;
        sampling::NetworkInterfaceSample& shown = sample.interfaces.emplace_back();
        shown.id = t.name;
        shown.displayName = t.displayName;
        shown.kind = t.kind;
        shown.isPrimary = primaryInterface_ && t.name == *primaryInterface_;
        shown.ipv4Addresses = t.ipv4;
        shown.ipv6Addresses = t.ipv6;
        shown.rates = rates;
        shown.totalIn = now->bytesIn;
        shown.totalOut = now->bytesOut;
    }
    if (failed) changes_->raise();
    return sample;
}

}  // namespace varnel
