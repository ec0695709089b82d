/*
 * Subscribes to chosen IOReport channels and turns consecutive samples into joules, state
 * residencies and timing figures. make() asks the library for each group's channels, keeps those
 * the group's filter accepts, and subscribes them through the first group's dictionary.
 * takeReference() stores a first sample. Each readDelta() then takes a new sample, asks the
 * library for the delta against the stored one, and stores the new sample in its place. Counter
 * stamps are decoded from each sample's raw data and cached alongside the reference, so each
 * sample's stamps are decoded once.
 */
#include "Sensors/Access/IOReportReader.h"

#include <cstring>
#include <utility>

namespace varnel {
namespace {

constexpr std::string_view channelsKey = "IOReportChannels";
// These two values of channelFormat are the ones told apart here; a delta skips channels of any
// other format.
constexpr std::int64_t simpleFormat = 1;
constexpr std::int64_t stateFormat = 2;
// Upper bound on a state channel's count, checked before reserving space and walking its states.
constexpr std::int32_t largestStateCount = 256;
constexpr std::size_t rawElementsMinimum = 64;
constexpr std::size_t stampOffset = 24;

const PropertyArray* channelList(const PropertyDictionary& dictionary) {
    const auto found = dictionary.find(channelsKey);
    // nullptr when the key is absent or its value is not an array.
    return found == dictionary.end() ? nullptr : found->second.as<PropertyArray>();
}

const std::string* text(const PropertyValue* value) {
    return value == nullptr ? nullptr : value->as<std::string>();
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Horizontal white space: tab and the space separators (Unicode Zs), not line breaks. The ASCII ones
// and the UTF-8 encodings of U+00A0, U+1680, U+2000…U+200A, U+202F, U+205F and U+3000.
std::size_t horizontalSpaceAt(std::string_view s, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // Needs i < s.size(). Each multi-byte check tests its own bounds before reading further bytes.
    // The result is the byte length of the space at i, or 0 when there is none.
    if (s[i] == ' ' || s[i] == '\t') return 1;
    if (i + 1 < s.size() && byte(i) == 0xC2 && byte(i + 1) == 0xA0) return 2;
    if (i + 2 < s.size()) {
        const unsigned a = byte(i), b = byte(i + 1), c = byte(i + 2);
        if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
        if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xAF)) return 3;
        if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
        if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
    }
    return 0;
}

std::string_view trimHorizontalSpace(std::string_view s) noexcept {
    while (!s.empty()) {
        const std::size_t n = horizontalSpaceAt(s, 0);
        if (n == 0) break;
        s.remove_prefix(n);
    }
    // From the end: find the last character that starts a space sequence reaching the end.
    for (bool trimmed = true; trimmed && !s.empty();) {
        trimmed = false;
        for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
            if (horizontalSpaceAt(s, s.size() - n) == n) {
                s.remove_suffix(n);
                trimmed = true;
                break;
            }
        }
    }
    return s;
}

}  // namespace

const std::vector<IOReportChannelGroup>& IOReportReader::cpuGroups() {
    // Built on the first call and shared by every later call.
    static const std::vector<IOReportChannelGroup> groups{
        {"CPU Stats", "CPU Complex Performance States",
         [](std::string_view name) { return clusterLetter(name).has_value(); }},
        {"Energy Model", std::nullopt,
         [](std::string_view name) {
             // ANE and DRAM channels are taken with or without a number after the prefix.
             return name == "CPU Energy" || isNumberedChannel(name, "ANE") || isNumberedChannel(name, "DRAM");
         }},
    };
    return groups;
}

const std::vector<IOReportChannelGroup>& IOReportReader::gpuGroups() {
    static const std::vector<IOReportChannelGroup> groups{
        {"GPU Stats", "GPU Performance States", [](std::string_view name) { return name == "GPUPH"; }},
        {"Energy Model", std::nullopt, [](std::string_view name) { return name == "GPU Energy"; }},
    };
    return groups;
}

const IOReportReader::ChannelNames& IOReportReader::cpuRequired() {
    static const ChannelNames names{"CPU Energy"};
    return names;
}

const IOReportReader::ChannelNames& IOReportReader::gpuRequired() {
    // A GPU reader is refused unless both the energy channel and the performance-state channel are
    // kept.
    static const ChannelNames names{"GPU Energy", "GPUPH"};
    return names;
}

const std::vector<IOReportChannelGroup>& IOReportReader::groups(IOReportKind kind) {
    return kind == IOReportKind::cpu ? cpuGroups() : gpuGroups();
}

const IOReportReader::ChannelNames& IOReportReader::required(IOReportKind kind) {
    return kind == IOReportKind::cpu ? cpuRequired() : gpuRequired();
}

IOReportReader::IOReportReader(std::shared_ptr<const IOReportLibrary> library, IOReportClock clock) noexcept
    : library_(std::move(library)), clock_(std::move(clock)) {}

std::expected<std::unique_ptr<IOReportReader>, UnavailableReason> IOReportReader::make(
    std::shared_ptr<const IOReportLibrary> library, const std::vector<IOReportChannelGroup>& groups,
    const ChannelNames& required, IOReportClock clock) {
    // Only a missing library or an unknown group counts as missing; every other failure below is
    // unexpectedResponse.
    const auto unexpected = std::unexpected(UnavailableReason::unexpectedResponse);
    if (!library) return std::unexpected(UnavailableReason::missing);

    std::optional<PropertyDictionary> subscriptionTemplate;
    PropertyArray kept;
    ChannelNames keptNames;
    for (const IOReportChannelGroup& group : groups) {
        std::optional<std::string_view> subgroup;
        if (group.subgroup) subgroup = *group.subgroup;
        std::optional<PropertyDictionary> channels =
            library->copyChannelsInGroup(group.group, subgroup, 0, 0, 0);
        // One unknown group fails the whole reader, even when the other groups would give
        // channels.
        if (!channels) return std::unexpected(UnavailableReason::missing);
        const PropertyArray* list = channelList(*channels);
        if (list == nullptr) return unexpected;
        for (const PropertyValue& channel : *list) {
            if (channel.as<PropertyDictionary>() == nullptr) continue;
            const std::string* name = text(library->channelName(channel));
            // Channels without a text name are skipped, and so are all channels of a group that
            // has no filter.
            if (name == nullptr || !group.keeps || !group.keeps(*name)) continue;
            kept.push_back(channel);
            keptNames.insert(*name);
        }
        // The first group's dictionary is the template; later ones only supply channels.
        if (!subscriptionTemplate) subscriptionTemplate = std::move(*channels);
    }
    // Checked after all groups, so a required name may come from any group.
    if (!subscriptionTemplate || kept.empty()) return unexpected;
    for (const std::string& name : required)
        if (!keptNames.contains(name)) return unexpected;

    // The template's own channel list is replaced by the kept channels of every group together.
    subscriptionTemplate->insert_or_assign(std::string(channelsKey), PropertyValue(std::move(kept)));
    std::optional<PropertyDictionary> subscribed;
    PlatformReference subscription = library->createSubscription(*subscriptionTemplate, subscribed, 0);
    // Both the subscription and the subscribed channel dictionary must come back. Samples are
    // later taken against the subscribed dictionary, not against the kept list.
    if (!subscription || !subscribed) return unexpected;

    std::unique_ptr<IOReportReader> reader(new IOReportReader(std::move(library), std::move(clock)));
    reader->subscription_ = std::move(subscription);
    reader->channels_ = std::move(*subscribed);
    return reader;
}

AbsoluteTimebase IOReportReader::timebase() {
    // Asked only once. With no timebase function the ratio is 1/1, so ticks count as nanoseconds.
    if (!timebase_) timebase_ = clock_.timebase ? clock_.timebase() : AbsoluteTimebase{};
    return *timebase_;
}

bool IOReportReader::takeReference() {
    reference_ = library_->createSamples(subscription_, channels_);
    // Cleared so that the next readDelta decodes this reference's stamps itself.
    referenceStamps_.reset();
    // A failed sample leaves no reference, and readDelta then returns nullopt until a later
    // takeReference succeeds.
    return reference_ != nullptr;
}

std::optional<IOReportDelta> IOReportReader::readDelta() {
    if (!reference_) return std::nullopt;
    std::shared_ptr<const PropertyDictionary> sample = library_->createSamples(subscription_, channels_);
    // A failed sample keeps the old reference, so the next call still measures from it.
    if (!sample) return std::nullopt;

    const AbsoluteTimebase base = timebase();
    // Uses the stamps cached when the previous readDelta made that sample the reference; after
    // takeReference they are decoded from the reference now.
    Stamps earlierStamps =
        referenceStamps_ ? std::move(*referenceStamps_) : sampleTimestamps(*library_, *reference_, base);
    const std::shared_ptr<const PropertyDictionary> earlier = std::move(reference_);
    // The new sample is the reference from here on, even when the delta fails.
    reference_ = sample;
    // Decoded while the sample is at hand and kept as the earlier side of the next call.
    referenceStamps_ = sampleTimestamps(*library_, *sample, base);

    const std::shared_ptr<const PropertyDictionary> delta = library_->createSamplesDelta(*earlier, *sample);
    const PropertyArray* list = delta ? channelList(*delta) : nullptr;
    // A missing delta, or one without a channel array, yields nullopt, but the reference has
    // already moved on.
    if (list == nullptr) return std::nullopt;

    const IOReportLibrary& lib = *library_;
    IOReportDelta result;
    for (const PropertyValue& channel : *list) {
        if (channel.as<PropertyDictionary>() == nullptr) continue;
        const std::string* name = text(lib.channelName(channel));
        if (name == nullptr) continue;
        const std::int64_t format = lib.channelFormat(channel);
        if (format == stateFormat) {
            const std::int32_t count = lib.stateCount(channel);
            // A count outside 1 to 256 skips the channel instead of reserving space for an
            // implausible size.
            if (count < 1 || count > largestStateCount) continue;
            StateResidencies states;
            states.names.reserve(static_cast<std::size_t>(count));
            states.residencies.reserve(static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i) {
                const std::string* stateName = text(lib.stateName(channel, i));
                states.names.push_back(stateName == nullptr ? std::string() : *stateName);
                states.residencies.push_back(lib.stateResidency(channel, i));
            }
            // If a channel name repeats, the last entry is kept.
            result.states.insert_or_assign(*name, std::move(states));
        } else if (format == simpleFormat) {
            const std::string* unit = text(lib.channelUnit(channel));
            if (unit == nullptr) continue;
            // A label that is not one of the known joule units drops the channel. For example,
            // unit "mJ" with counter value 2500 gives 2.5 J.
            const std::optional<double> factor = joulesPerUnit(*unit);
            if (!factor) continue;
            result.energy.insert_or_assign(*name,
                                           *factor * static_cast<double>(lib.simpleInteger(channel, 0)));
        }
    }

    // Without an absoluteTime function, now is 0, so every age comes out as 0.
    const double now = absoluteSeconds(clock_.absoluteTime ? clock_.absoluteTime() : 0, base);
    // Ages and intervals cover every channel stamped in the new sample, whether or not the delta
    // gave that channel an energy figure.
    for (const auto& [name, stamp] : *referenceStamps_) {
        result.ages.emplace(name, now > stamp ? now - stamp : 0.0);
        const auto before = earlierStamps.find(name);
        // For example, an earlier stamp of 10.0 s and a newer one of 10.5 s give an interval of
        // 0.5. A newer stamp before the earlier one gives no interval.
        if (before != earlierStamps.end() && before->second <= stamp)
            result.intervals.emplace(name, stamp - before->second);
    }
    return result;
}

IOReportReader::Stamps IOReportReader::sampleTimestamps(const IOReportLibrary& library,
                                                        const PropertyDictionary& sample,
                                                        AbsoluteTimebase timebase) {
    Stamps stamps;
    const PropertyArray* list = channelList(sample);
    // A zero denominator gives no stamps instead of dividing by zero.
    if (list == nullptr || timebase.denominator == 0) return stamps;
    for (const PropertyValue& channel : *list) {
        const auto* dictionary = channel.as<PropertyDictionary>();
        if (dictionary == nullptr || library.channelFormat(channel) != simpleFormat) continue;
        const std::string* name = text(library.channelName(channel));
        if (name == nullptr) continue;
        const auto raw = dictionary->find("RawElements");
        const PropertyData* data = raw == dictionary->end() ? nullptr : raw->second.as<PropertyData>();
        if (data == nullptr || data->bytes.size() < rawElementsMinimum) continue;
        std::uint64_t ticks = 0;
        // memcpy reads the ticks in native byte order without needing aligned data. For example,
        // 24,000,000 ticks at a timebase of 125/3 give 1 s.
        std::memcpy(&ticks, data->bytes.data() + stampOffset, sizeof ticks);
        // Zero ticks count as no stamp, so such a channel gets neither an age nor an interval.
        if (ticks == 0) continue;
        stamps.insert_or_assign(*name, absoluteSeconds(ticks, timebase));
    }
    return stamps;
}

std::optional<char> IOReportReader::clusterLetter(std::string_view name) noexcept {
    // "ECPU" is the shortest name accepted; "CPU" alone and "eCPU" are refused.
    if (name.size() < 4) return std::nullopt;
    if (name[0] < 'A' || name[0] > 'Z') return std::nullopt;
    if (name.substr(1, 3) != "CPU") return std::nullopt;
    for (const char c : name.substr(4))
        if (!isDigit(c)) return std::nullopt;
    return name[0];
}

bool IOReportReader::isNumberedChannel(std::string_view name, std::string_view prefix) noexcept {
    // "DRAM" itself and "DRAM0" pass; "DRAMx" fails.
    if (!name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size()))
        if (!isDigit(c)) return false;
    return true;
}

std::optional<double> IOReportReader::joulesPerUnit(std::string_view unit) noexcept {
    // For example, " mJ\t" trims to "mJ" and gives 1e-3.
    const std::string_view trimmed = trimHorizontalSpace(unit);
    if (trimmed == "J") return 1.0;
    if (trimmed == "mJ") return 1e-3;
    if (trimmed == "uJ" || trimmed == "\u00B5J") return 1e-6;
    if (trimmed == "nJ") return 1e-9;
    return std::nullopt;
}

}  // namespace varnel
