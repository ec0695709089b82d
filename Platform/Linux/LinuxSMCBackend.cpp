/*
 * Serves SMC-style keys from the Linux files that each `LinuxSensorEntry` maps. The constructor
 * sorts the entries by key and indexes each key's position. It also opens one `KeptOpenFile` per
 * mapped path and, for an energy-rate entry with a third file, an `EnergySnapshotReader`. `read`
 * checks that the caller's key info matches the entry's, gets a number from `value`, and encodes
 * it. `value` picks a conversion per entry and reads integers through `integer`. Energy rates keep
 * the previous counter and instant per entry, so each rate covers the span since that entry's last
 * reading.
 */
#include "Platform/Linux/LinuxSMCBackend.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "Platform/Linux/ProcText.h"
#include "Sensors/Access/SMCDataType.h"

namespace varnel {

namespace {

// Narrows to binary32 and stores its bits least significant byte first: 1.0 has bits 0x3F800000
// and gives bytes 00 00 80 3F.
SMCBytes floatBytes(double value) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    return SMCBytes{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                    static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// Most significant byte first: 300 gives 00 00 01 2C.
SMCBytes bigEndian32(std::uint32_t value) {
    return SMCBytes{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                    static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

}  // namespace

std::unique_ptr<LinuxSMCBackend> LinuxSMCBackend::make(std::vector<LinuxSensorEntry> entries, Clock clock) {
    // The constructor is private, so every back end built here has at least one entry.
    if (entries.empty()) return nullptr;
    return std::unique_ptr<LinuxSMCBackend>(new LinuxSMCBackend(std::move(entries), std::move(clock)));
}

LinuxSMCBackend::LinuxSMCBackend(std::vector<LinuxSensorEntry> entries, Clock clock)
    : entries_(std::move(entries)),
      energyMarks_(entries_.size()),
      snapshots_(entries_.size()),
      snapshotRates_(entries_.size()),
      clock_(std::move(clock)) {
    // Sorting must come before `positions_` is filled, or the stored indices would point at the
    // wrong entries. It also makes `key(index)` walk the keys in ascending order. The per-entry
    // vectors were sized by count only, so their order does not matter yet.
    std::sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    files_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        positions_.emplace(entries_[i].key, i);
        // Only an energy-rate entry given a third path reads from a snapshot; its rate comes from
        // `snapshotEnergyRate` instead of the live counter.
        if (entries_[i].conversion == LinuxSensorConversion::energyRate && entries_[i].files.size() > 2)
            snapshots_[i] = std::make_unique<EnergySnapshotReader>(entries_[i].files[2]);
        std::vector<KeptOpenFile> files;
        // Empty paths get a file too, so `files_[i][j]` always pairs with `entries_[i].files[j]`;
        // `integer` refuses empty paths before reading.
        for (const std::string& path : entries_[i].files)
            files.emplace_back(path, 64);
        files_.push_back(std::move(files));
    }
}

SMCKeyLookup LinuxSMCBackend::lookUp(SMCKey key) {
    const auto found = positions_.find(key);
    if (found == positions_.end()) return SMCKeyLookup::notFound();
    return SMCKeyLookup::found(entries_[found->second].info);
}

std::optional<SMCKey> LinuxSMCBackend::key(std::uint32_t index) {
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index].key;
}

std::optional<std::string> LinuxSMCBackend::hardwareName(SMCKey key) {
    const auto found = positions_.find(key);
    // An entry with an empty label reports no hardware name.
    if (found == positions_.end() || entries_[found->second].label.empty()) return std::nullopt;
    return entries_[found->second].label;
}

std::optional<SMCBytes> LinuxSMCBackend::read(SMCKey key, SMCKeyInfo info) {
    const auto found = positions_.find(key);
    // The info must equal the entry's exactly, so a caller asking with another type or size gets
    // nothing rather than reinterpreted bytes.
    if (found == positions_.end() || entries_[found->second].info != info) return std::nullopt;
    const std::optional<double> number = value(found->second);
    if (!number) return std::nullopt;
    // "#KEY" is the only key mapped with uint32 info; 42 entries encode as 00 00 00 2A.
    if (info.type == SMCDataType::uint32) return bigEndian32(static_cast<std::uint32_t>(*number));
    if (info.type == SMCDataType::uint8) return SMCBytes{static_cast<std::uint8_t>(*number)};
    return floatBytes(*number);
}

std::optional<std::int64_t> LinuxSMCBackend::integer(std::size_t entry, std::size_t file) {
    // Out-of-range file indices and empty paths count as unreadable; `entry` must be a valid entry
    // index.
    if (file >= files_[entry].size() || entries_[entry].files[file].empty()) return std::nullopt;
    const std::optional<std::string_view> text = files_[entry][file].read();
    if (!text) return std::nullopt;
    const std::string_view digits = proctext::trimmed(*text);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole trimmed text must be one integer: "45000\n" gives 45000, while "45 C" or blank
    // text gives nullopt.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return number;
}

std::optional<double> LinuxSMCBackend::snapshotEnergyRate(std::size_t index) {
    const std::string& counter = entries_[index].files[0];
    // The snapshot zone is named by the folder holding the counter file: ".../zone/energy_uj"
    // looks up "zone".
    const std::string folder = std::filesystem::path(counter).parent_path().filename().string();
    const EnergyCountersSnapshot* snapshot = snapshots_[index]->fresh(clock_());
    const EnergyCountersSnapshot::Zone* zone = snapshot ? snapshot->zone(folder) : nullptr;
    if (!zone) {
        // No fresh snapshot: no figure, and the next one starts a new measure.
        energyMarks_[index].reset();
        snapshotRates_[index].reset();
        return std::nullopt;
    }
    const std::optional<EnergyMark> before = energyMarks_[index];
    // While the same snapshot is read again, the rate computed for it is repeated rather than a
    // zero-length interval being measured.
    if (before && before->instant == snapshot->instant) return snapshotRates_[index];
    energyMarks_[index] = EnergyMark{zone->energy, snapshot->instant};
    std::optional<double> rate;
    // A rate needs an earlier mark and a later instant. On a wrap, the delta is range minus the
    // old count plus the new count: range 1000, before 900, now 100 gives 200 µJ. If the range is
    // below the old count, no rate is given, but the mark has still moved on.
    if (before && snapshot->instant > before->instant) {
        std::optional<std::uint64_t> microjoules;
        if (zone->energy >= before->microjoules)
            microjoules = zone->energy - before->microjoules;
        else if (zone->maxRange >= before->microjoules)
            microjoules = zone->maxRange - before->microjoules + zone->energy;  // wrapped
        if (microjoules)
            rate = static_cast<double>(*microjoules) * 1e-6 /
                   std::chrono::duration<double>(snapshot->instant - before->instant).count();
    }
    // The rate is cached even when it is empty, so repeated reads of this snapshot stay empty too.
    snapshotRates_[index] = rate;
    return rate;
}

std::optional<double> LinuxSMCBackend::value(std::size_t index) {
    if (index >= entries_.size()) return std::nullopt;
    const LinuxSensorEntry& entry = entries_[index];
    using Conversion = LinuxSensorConversion;
    constexpr double perMicro = 1e-6;
    // The count includes the "#KEY" entry itself.
    if (entry.key == smcKey("#KEY")) return static_cast<double>(entries_.size());
    if (entry.key == smcKey("FNum")) {
        std::size_t fans = 0;
        for (const LinuxSensorEntry& other : entries_) {
            const std::string text = other.key.description();
            // Counts the keys that `mapFans` gives each fan's input ("F<n>Ac"), one per fan.
            if (text[0] == 'F' && text.ends_with("Ac")) ++fans;
        }
        return static_cast<double>(fans);
    }
    switch (entry.conversion) {
        case Conversion::milli: {
            const auto milli = integer(index, 0);
            // The file holds thousandths: 45000 gives 45.0.
            return milli ? std::optional(static_cast<double>(*milli) / 1000.0) : std::nullopt;
        }
        case Conversion::whole: {
            const auto whole = integer(index, 0);
            return whole ? std::optional(static_cast<double>(*whole)) : std::nullopt;
        }
        case Conversion::fanMode: {
            // pwm<N>_enable: 0 full speed, 1 manual, 2…5 the chip's automatic modes.
            const auto mode = integer(index, 0);
            if (!mode) return std::nullopt;
            // Manual mode reads as 1 and the automatic modes as 0. Full speed (0) and any other
            // value give no reading.
            if (*mode == 1) return 1.0;
            if (*mode >= 2 && *mode <= 5) return 0.0;
            return std::nullopt;
        }
        case Conversion::fanManual: {
            const auto manual = integer(index, 0);
            // Only 0 or 1 are accepted.
            if (!manual || (*manual != 0 && *manual != 1)) return std::nullopt;
            return static_cast<double>(*manual);
        }
        case Conversion::energyRate: {
            if (snapshots_[index]) return snapshotEnergyRate(index);
            const auto counter = integer(index, 0);
            const ContinuousInstant now = clock_();
            // A negative or unreadable counter returns before the exchange, so the stored mark is
            // kept.
            if (!counter || *counter < 0) return std::nullopt;
            const EnergyMark mark{static_cast<std::uint64_t>(*counter), now};
            const std::optional<EnergyMark> before = std::exchange(energyMarks_[index], mark);
            // The first reading only sets the mark. Later ones give µJ over seconds: 5,000,000
            // then 7,000,000 across 2 s gives 1 W.
            if (!before || now <= before->instant) return std::nullopt;
            // When the counter went down, this unsigned difference wraps, and the value is
            // replaced just below.
            std::uint64_t microjoules = mark.microjoules - before->microjoules;
            if (mark.microjoules < before->microjoules) {
                // The counter wrapped at max_energy_range_uj.
                const auto range = integer(index, 1);
                if (!range || *range <= 0 || static_cast<std::uint64_t>(*range) < before->microjoules)
                    return std::nullopt;
                // The range comes from the entry's second file; with range 1000, before 900 and
                // now 100, the delta is 200 µJ.
                microjoules = static_cast<std::uint64_t>(*range) - before->microjoules + mark.microjoules;
            }
            const double seconds = std::chrono::duration<double>(now - before->instant).count();
            return static_cast<double>(microjoules) * perMicro / seconds;
        }
        case Conversion::adapterPower:
        case Conversion::adapterVolts:
        case Conversion::adapterAmps: {
            // The first file must read exactly 1; an offline or unreadable adapter gives no
            // figure.
            if (integer(index, 0) != 1) return std::nullopt;
            const auto first = integer(index, 1);
            if (!first) return std::nullopt;
            // Micro-units to units: 5,000,000 µV gives 5 V.
            if (entry.conversion != Conversion::adapterPower) return static_cast<double>(*first) * perMicro;
            const auto second = integer(index, 2);
            if (!second) return std::nullopt;
            // Volts times amps: 5,000,000 µV and 2,000,000 µA give 10 W.
            return static_cast<double>(*first) * perMicro * static_cast<double>(*second) * perMicro;
        }
        case Conversion::batteryPower: {
            // Watts into the battery: positive while charging, negative while discharging, the
            // driver's own sign otherwise (the battery reader's rule for its amperage).
            const std::optional<std::string_view> status = files_[index][0].read();
            // An unreadable status leaves the state empty, so the driver's sign is kept.
            const std::string_view state = status ? proctext::trimmed(*status) : std::string_view();
            std::optional<double> watts;
            // power_now, when readable, wins; otherwise both voltage_now and current_now must
            // read.
            if (const auto power = integer(index, 1)) {
                watts = static_cast<double>(*power) * perMicro;
            } else {
                const auto volts = integer(index, 2);
                const auto amps = integer(index, 3);
                if (volts && amps)
                    watts = static_cast<double>(*volts) * perMicro * static_cast<double>(*amps) * perMicro;
            }
            if (!watts) return std::nullopt;
            // With power_now 15,000,000 and "Discharging", the result is −15 W whatever sign the
            // driver gave.
            if (state == "Discharging") return -std::abs(*watts);
            if (state == "Charging") return std::abs(*watts);
            return *watts;
        }
    }
    // Reached only for a conversion value the switch does not list.
    return std::nullopt;
}

}  // namespace varnel
