/*
 * Parses the energy sampler's snapshot text strictly and serves it to the sensors while it is
 * fresh. The parser reads a fixed header, then one line per zone, and rejects the whole text on
 * any deviation, so a partial or foreign file yields nothing. The reader rereads the file into a
 * fixed buffer on each call and keeps the last parsed snapshot. It returns a pointer into that
 * snapshot only if the snapshot is within the allowed age of the given instant.
 */
#include "Platform/Linux/EnergyCountersSnapshot.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

namespace {

constexpr std::size_t longestToken = 64;

bool isTokenCharacter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.' || c == '_' || c == '-';
}

/// Takes the text up to the next `end` (not included) off the front of `text`; nullopt when there
/// is no `end`.
std::optional<std::string_view> takeUntil(std::string_view& text, char end) {
    // The delimiter is consumed with the text, so the next call starts after it.
    const std::size_t at = text.find(end);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view taken = text.substr(0, at);
    text.remove_prefix(at + 1);
    return taken;
}

std::optional<std::uint64_t> number(std::string_view digits) {
    // The 20-digit cap bounds the input. from_chars still rejects values that do not fit, such as
    // 18446744073709551616.
    if (digits.empty() || digits.size() > 20 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool isToken(std::string_view token) {
    return !token.empty() && token.size() <= longestToken &&
           std::all_of(token.begin(), token.end(), isTokenCharacter);
}

}  // namespace

// A linear search, bounded by the 64-zone limit.
const EnergyCountersSnapshot::Zone* EnergyCountersSnapshot::zone(std::string_view folder) const noexcept {
    for (const Zone& zone : zones)
        if (zone.folder == folder) return &zone;
    return nullptr;
}

std::optional<EnergyCountersSnapshot> parseEnergyCountersSnapshot(std::string_view text) {
    if (text.size() > energySnapshotMaximumBytes) return std::nullopt;
    constexpr std::string_view magic = "varnel-energy 1 ";
    if (!text.starts_with(magic)) return std::nullopt;
    text.remove_prefix(magic.size());
    const auto bootTime = takeUntil(text, ' ');
    // The sample is read only once the boot time had its space; both need their terminators.
    const auto sampleText = bootTime ? takeUntil(text, '\n') : std::nullopt;
    if (!sampleText) return std::nullopt;
    const std::optional<std::uint64_t> nanoseconds = number(*bootTime);
    const std::optional<std::uint64_t> sample = number(*sampleText);
    // The boot time must fit a signed 64-bit count, since the instant is built from signed
    // nanoseconds.
    if (!nanoseconds || *nanoseconds == 0 ||
        *nanoseconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) || !sample ||
        *sample == 0)
        return std::nullopt;

    EnergyCountersSnapshot snapshot;
    snapshot.instant = ContinuousInstant(std::chrono::nanoseconds(static_cast<std::int64_t>(*nanoseconds)));
    snapshot.sample = *sample;
    while (!text.empty()) {
        // A last line without a newline fails the whole parse.
        std::optional<std::string_view> line = takeUntil(text, '\n');
        // The limit is checked before parsing, so a 65th zone line rejects the snapshot.
        if (!line || snapshot.zones.size() == energySnapshotMaximumZones) return std::nullopt;
        const auto folder = takeUntil(*line, ' ');
        const auto name = folder ? takeUntil(*line, ' ') : std::nullopt;
        const auto energy = name ? takeUntil(*line, ' ') : std::nullopt;
        // Looking the folder up among the zones parsed so far rejects a folder listed twice.
        if (!energy || !isToken(*folder) || !isToken(*name) || snapshot.zone(*folder) != nullptr)
            return std::nullopt;
        const std::optional<std::uint64_t> counter = number(*energy);
        // The rest of the line must be the range alone. In "intel-rapl:0 package-0 123 456" it is
        // "456"; an extra space would fail.
        const std::optional<std::uint64_t> range = number(*line);
        if (!counter || !range) return std::nullopt;
        snapshot.zones.push_back({std::string(*folder), std::string(*name), *counter, *range});
    }
    return snapshot;
}

EnergySnapshotReader::EnergySnapshotReader(std::string path) : path_(std::move(path)) {}

const EnergyCountersSnapshot* EnergySnapshotReader::fresh(ContinuousInstant now) {
    // Cleared first, so a failed read or parse never leaves an older snapshot in place.
    last_.reset();
    const std::optional<std::string_view> text = readSmallFile(path_, buffer_);
    if (!text) return nullptr;
    last_ = parseEnergyCountersSnapshot(*text);
    // A snapshot stamped after `now` is refused. One exactly `maximumAge` old still counts as
    // fresh.
    if (!last_ || last_->instant > now || now - last_->instant > maximumAge) {
        last_.reset();
        return nullptr;
    }
    // The pointer is into `last_`, which the next call resets.
    return &*last_;
}

}  // namespace varnel
