/*
 * Turns Linux energy counters and CPU and GPU activity into IOReport-style deltas. make picks the
 * files by kind: for CPUs, powercap package and DRAM zones, each cluster's cpufreq files and
 * /proc/stat; for the GPU, an uncore zone or the amdgpu hwmon energy plus the card's frequency and
 * activity files. snapshot reads all of them at one clock instant; zones only root may read come
 * from the helper's published energy snapshot. takeReference stores a snapshot and readDelta
 * compares the next one with it and replaces it, so readDelta gives nothing until takeReference
 * has succeeded.
 */
#include "Platform/Linux/LinuxIOReportSource.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Platform/Linux/LinuxCPUClusters.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/ProcParsers.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

std::optional<std::uint64_t> readUnsigned(KeptOpenFile& file) {
    const std::optional<std::string_view> text = file.read();
    if (!text) return std::nullopt;
    // Blanks around the number are trimmed before parsing; nullopt when the file cannot be read or
    // holds no number.
    return proctext::parseUnsignedText(proctext::trimmed(*text));
}

/// The position of the entry of `values` nearest `value` (the lower one on a tie).
std::size_t nearest(const std::vector<std::uint32_t>& values, std::uint64_t value) {
    // With values {300, 600, 900} and 450 both neighbours are 150 away, and the strict comparison
    // keeps index 0; an empty table gives 0.
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const auto distance = [&](std::size_t k) {
            return values[k] > value ? values[k] - value : value - values[k];
        };
        if (distance(i) < distance(best)) best = i;
    }
    return best;
}

/// time_in_state text ("<kHz> <time>" lines) as times per table entry; entries the table does not
/// have are dropped. Empty when a line is malformed.
std::vector<std::uint64_t> timesByState(std::string_view text, const std::vector<std::uint32_t>& kilohertz) {
    // Frequencies missing from the table are dropped, and table entries absent from the text stay
    // 0: "600000 120" against {300000, 600000} gives {0, 120}.
    std::vector<std::uint64_t> times(kilohertz.size(), 0);
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        if (proctext::trimmed(line).empty()) continue;
        const auto frequency = proctext::takeUnsigned(line);
        proctext::skipBlanks(line);
        const auto time = proctext::takeUnsigned(line);
        // Any malformed line makes the whole result empty, which readDelta's size check treats as
        // no frequency data for that CPU.
        if (!frequency || !time) return {};
        const auto found = std::find(kilohertz.begin(), kilohertz.end(), *frequency);
        if (found != kilohertz.end()) times[static_cast<std::size_t>(found - kilohertz.begin())] = *time;
    }
    return times;
}

}  // namespace

// The energy snapshot reader looks for the helper's file at its default path under the root.
LinuxIOReportSource::LinuxIOReportSource(std::string root, Clock clock)
    : root_(std::move(root)),
      clock_(std::move(clock)),
      energySnapshot_(pathUnderRoot(root_, EnergySnapshotReader::defaultPath)) {}

std::expected<std::unique_ptr<LinuxIOReportSource>, UnavailableReason> LinuxIOReportSource::make(
    const std::string& root, IOReportKind kind, Clock clock) {
    std::unique_ptr<LinuxIOReportSource> source(new LinuxIOReportSource(root, std::move(clock)));
    // The range comes from max_energy_range_uj, or 0 when that cannot be read; readDelta needs it
    // to handle a counter that wrapped.
    const auto addZone = [&](const std::string& folder, const std::string& channel) {
        std::uint64_t range = 0;
        if (const auto text = readTrimmedAttribute(folder + "/max_energy_range_uj"))
            range = proctext::parseUnsignedText(*text).value_or(0);
        std::optional<std::string> zone;
        // When energy_uj refuses reading, the counter is tagged with its zone's folder name and
        // its value later comes from the helper's snapshot, not the file.
        if (isReadRefused(folder + "/energy_uj")) zone = folder.substr(folder.rfind('/') + 1);
        source->counters_.push_back(
            {channel, KeptOpenFile(folder + "/energy_uj", 64), range, std::move(zone)});
    };
    if (kind == IOReportKind::cpu) {
        // Packages 0 to 63 are probed; the counters of every package share the "CPU Energy"
        // channel and readDelta sums them.
        for (int package = 0; package < 64; ++package)
            for (const std::string& folder : linuxPowercapZones(root, "package-" + std::to_string(package)))
                addZone(folder, "CPU Energy");
        // Without a CPU package zone there is no CPU source, whatever DRAM zones or clusters
        // exist.
        if (source->counters_.empty()) return std::unexpected(UnavailableReason::missing);
        int dram = 0;
        for (const std::string& folder : linuxPowercapZones(root, "dram"))
            addZone(folder, "DRAM" + std::to_string(dram++));
        for (const LinuxCPUCluster& cluster : readLinuxCPUClusters(root)) {
            if (cluster.cpus.empty()) continue;
            // Each cluster's channel is its type plus "CPU", and its frequency table is read from
            // its first CPU only.
            Cluster entry{
                cluster.clusterType + "CPU", readCPUFrequencyKilohertz(root, cluster.cpus.front()), {}};
            for (const std::int64_t cpu : cluster.cpus) {
                const std::string policy =
                    pathUnderRoot(root, "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/");
                entry.cpus.push_back({cpu, KeptOpenFile(policy + "stats/time_in_state", 1024),
                                      KeptOpenFile(policy + "scaling_cur_freq", 64)});
            }
            source->clusters_.push_back(std::move(entry));
        }
        // /proc/stat is opened only when some cluster exists; without it, snapshot reads neither
        // ticks nor time_in_state.
        if (!source->clusters_.empty()) source->stat_.emplace(pathUnderRoot(root, "proc/stat"), 16384);
    } else {
        for (const std::string& folder : linuxPowercapZones(root, "uncore")) {
            addZone(folder, "GPU Energy");
            // Only the first uncore zone is used.
            break;
        }
        if (source->counters_.empty()) {
            for (const std::string& folder : linuxHwmonFolders(root, "amdgpu")) {
                // The first amdgpu hwmon folder with a readable energy1_input is used, with range
                // 0, so a wrapped value there makes that interval's energy unknown.
                if (!readTrimmedAttribute(folder + "/energy1_input")) continue;
                source->counters_.push_back(
                    {"GPU Energy", KeptOpenFile(folder + "/energy1_input", 64), 0, std::nullopt});
                break;
            }
        }
        const std::optional<LinuxGPUStates> states = readLinuxGPUStates(root);
        // A GPU source needs both an energy counter and readable performance states.
        if (source->counters_.empty() || !states) return std::unexpected(UnavailableReason::missing);
        const bool amdgpu = states->driver == LinuxGPUStates::Driver::amdgpu;
        // For amdgpu the activity file is gpu_busy_percent, for other drivers rc6_residency_ms;
        // readDelta handles the two differently.
        source->gpu_.emplace(GPUStates{
            amdgpu, states->megahertz,
            KeptOpenFile(states->card + (amdgpu ? "/device/pp_dpm_sclk" : "/gt_act_freq_mhz"), 1024),
            KeptOpenFile(states->card + (amdgpu ? "/device/gpu_busy_percent" : "/power/rc6_residency_ms"),
                         64)});
    }
    // Counters that cannot be read mean no source; those only root may read come from the
    // helper's snapshot, fresh or not.
    if (!source->snapshot()) return std::unexpected(UnavailableReason::missing);
    return source;
}

// All counters share one clock instant, except those from the helper's snapshot, which carry that
// snapshot's own instant.
std::optional<LinuxIOReportSource::Snapshot> LinuxIOReportSource::snapshot() {
    Snapshot snapshot;
    snapshot.instant = clock_();
    const EnergyCountersSnapshot* published = nullptr;
    bool publishedRead = false;
    for (EnergyCounter& counter : counters_) {
        if (counter.snapshotZone) {
            // The published snapshot is fetched at most once per call, and only when some counter
            // needs it; it is null when none is fresh.
            if (!publishedRead) published = energySnapshot_.fresh(snapshot.instant);
            publishedRead = true;
            const EnergyCountersSnapshot::Zone* zone =
                published ? published->zone(*counter.snapshotZone) : nullptr;
            // A counter with no range of its own takes the range the helper published for its
            // zone.
            if (zone && counter.range == 0) counter.range = zone->maxRange;
            // A zone absent from the snapshot is recorded as absent, not a failure; readDelta then
            // reports its channel missing.
            snapshot.counters.push_back(zone ? std::optional(zone->energy) : std::nullopt);
            snapshot.counterInstants.push_back(published ? published->instant : snapshot.instant);
            continue;
        }
        const std::optional<std::uint64_t> value = readUnsigned(counter.counter);
        // A directly read counter that fails makes the whole snapshot fail.
        if (!value) return std::nullopt;
        snapshot.counters.push_back(*value);
        snapshot.counterInstants.push_back(snapshot.instant);
    }
    // rc6 residency is read only for the non-amdgpu GPU, whose activity file it is.
    if (gpu_ && !gpu_->amdgpu) {
        const std::optional<std::uint64_t> rc6 = readUnsigned(gpu_->activity);
        if (!rc6) return std::nullopt;
        snapshot.rc6Milliseconds = *rc6;
    }
    if (stat_) {
        // When /proc/stat cannot be read, ticks may stay empty, and readDelta then builds no
        // cluster states.
        if (const std::optional<std::string_view> text = stat_->read()) parseProcStat(*text, &snapshot.ticks);
        for (Cluster& cluster : clusters_) {
            // One vector per cluster and one entry per CPU, in the order of clusters_, so
            // readDelta can index them by cluster and CPU position.
            auto& times = snapshot.timeInState.emplace_back();
            for (CPUFiles& cpu : cluster.cpus) {
                const std::optional<std::string_view> text = cpu.timeInState.read();
                times.push_back(text && !cluster.kilohertz.empty() ? timesByState(*text, cluster.kilohertz)
                                                                   : std::vector<std::uint64_t>{});
            }
        }
    }
    return snapshot;
}

bool LinuxIOReportSource::takeReference() {
    // A failed snapshot clears any earlier reference, so readDelta gives nothing until the next
    // success.
    reference_ = snapshot();
    return reference_.has_value();
}

std::optional<IOReportDelta> LinuxIOReportSource::readDelta() {
    if (!reference_) return std::nullopt;
    std::optional<Snapshot> now = snapshot();
    if (!now) return std::nullopt;
    // The reference advances to this snapshot before the delta is computed, so each call measures
    // the span since the previous call.
    const Snapshot before = std::exchange(*reference_, *now);
    const Duration elapsed = now->instant - before.instant;

    IOReportDelta delta;
    struct ChannelEnergy {
        std::optional<double> joules = 0.0;
        /// The counters' interval and age in seconds (the channel's first counter's).
        std::optional<double> interval;
        double age = 0;
        bool missing = false;
    };
    // Counters of one channel, such as several packages, add into a single entry; the map orders
    // channels by name.
    std::map<std::string, ChannelEnergy> energy;
    for (std::size_t i = 0; i < counters_.size(); ++i) {
        auto [entry, fresh] = energy.try_emplace(counters_[i].channel);
        ChannelEnergy& channel = entry->second;
        // The counter is skipped, but the flag reports the whole channel missing even when its
        // other counters read.
        if (!before.counters[i] || !now->counters[i]) {
            // Only the snapshot's counters can be absent: no fresh snapshot now or at the reference.
            channel.missing = true;
            continue;
        }
        const std::uint64_t old = *before.counters[i];
        const std::uint64_t value = *now->counters[i];
        std::optional<double> joules;
        if (value >= old)
            joules = static_cast<double>(value - old) * 1e-6;
        else if (counters_[i].range >= old)
            joules = static_cast<double>(counters_[i].range - old + value) * 1e-6;  // wrapped
        // One unknown counter leaves the whole channel's energy unknown, and such a channel is
        // left out of the delta.
        if (channel.joules && joules)
            *channel.joules += *joules;
        else
            channel.joules.reset();
        // Interval and age come from the channel's first counter only.
        if (fresh) {
            const Duration span = now->counterInstants[i] - before.counterInstants[i];
            // A span that ran backwards leaves the interval absent.
            if (span >= Duration::zero()) channel.interval = std::chrono::duration<double>(span).count();
            channel.age =
                std::max(0.0, std::chrono::duration<double>(now->instant - now->counterInstants[i]).count());
        }
    }
    for (const auto& [name, channel] : energy) {
        if (channel.missing) {
            delta.missing.insert(name);
            continue;
        }
        if (!channel.joules) continue;
        delta.energy[name] = *channel.joules;
        if (channel.interval) delta.intervals[name] = *channel.interval;
        delta.ages[name] = channel.age;
    }

    // Linear search of the cores by id; nullptr when a CPU is absent from a reading.
    const auto ticksOf = [](const std::vector<CoreTicks>& ticks, std::int64_t cpu) -> const CPUTicks* {
        for (const CoreTicks& core : ticks)
            if (core.id == cpu) return &core.ticks;
        return nullptr;
    };
    // Without ticks in the new snapshot no cluster gets states.
    for (std::size_t c = 0; c < clusters_.size() && !now->ticks.empty(); ++c) {
        Cluster& cluster = clusters_[c];
        StateResidencies states;
        // State 0 is IDLE, then either one RUN state or one V state per table frequency, so
        // residencies[k + 1] belongs to frequency k.
        states.names.push_back("IDLE");
        if (cluster.kilohertz.empty()) {
            states.names.push_back("RUN");
        } else {
            for (std::size_t k = 0; k < cluster.kilohertz.size(); ++k)
                states.names.push_back("V" + std::to_string(k));
        }
        states.residencies.assign(states.names.size(), 0);
        for (std::size_t i = 0; i < cluster.cpus.size(); ++i) {
            const CPUTicks* old = ticksOf(before.ticks, cluster.cpus[i].cpu);
            const CPUTicks* value = ticksOf(now->ticks, cluster.cpus[i].cpu);
            if (!old || !value) continue;
            const std::int64_t idle = tickDelta(old->idle, value->idle);
            // Busy time is user plus nice plus system ticks; idle ticks all go to IDLE.
            const std::int64_t busy = static_cast<std::int64_t>(tickDelta(old->user, value->user)) +
                                      tickDelta(old->nice, value->nice) +
                                      tickDelta(old->system, value->system);
            states.residencies[0] += idle;
            if (cluster.kilohertz.empty()) {
                states.residencies[1] += busy;
                continue;
            }
            const std::vector<std::uint64_t>& oldTimes = before.timeInState.at(c).at(i);
            const std::vector<std::uint64_t>& newTimes = now->timeInState.at(c).at(i);
            std::vector<std::uint64_t> spent(cluster.kilohertz.size(), 0);
            std::uint64_t total = 0;
            // A CPU whose time_in_state text was missing or malformed in either snapshot gets
            // total 0 and falls through to the current-frequency case.
            if (oldTimes.size() == spent.size() && newTimes.size() == spent.size()) {
                for (std::size_t k = 0; k < spent.size(); ++k) {
                    spent[k] = newTimes[k] >= oldTimes[k] ? newTimes[k] - oldTimes[k] : 0;
                    total += spent[k];
                }
            }
            if (total > 0) {
                // Busy ticks shared by the time each frequency ran; the rounding remainder goes to
                // the state that ran longest.
                std::int64_t given = 0;
                // With 100 busy ticks and spent {1, 2}, the shares are 33 and 66, and the
                // remaining 1 goes to the second state, giving 33 and 67.
                for (std::size_t k = 0; k < spent.size(); ++k) {
                    const auto share =
                        static_cast<std::int64_t>(static_cast<double>(busy) * static_cast<double>(spent[k]) /
                                                  static_cast<double>(total));
                    states.residencies[k + 1] += share;
                    given += share;
                }
                const auto longest =
                    static_cast<std::size_t>(std::max_element(spent.begin(), spent.end()) - spent.begin());
                states.residencies[longest + 1] += busy - given;
            } else if (const std::optional<std::uint64_t> current =
                           readUnsigned(cluster.cpus[i].currentFrequency)) {
                // Without time_in_state progress, all busy ticks go to the table frequency nearest
                // scaling_cur_freq; when that cannot be read they are dropped, though the idle
                // ticks were counted.
                states.residencies[nearest(cluster.kilohertz, *current) + 1] += busy;
            }
        }
        delta.states[cluster.channel] = std::move(states);
    }

    if (gpu_) {
        // GPU residencies are in whole milliseconds of the elapsed span.
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        StateResidencies states;
        states.names.push_back("IDLE");
        for (std::size_t k = 0; k < gpu_->megahertz.size(); ++k)
            states.names.push_back("P" + std::to_string(k));
        states.residencies.assign(states.names.size(), 0);
        std::optional<std::size_t> level;
        std::int64_t active = 0;
        if (gpu_->amdgpu) {
            const std::optional<std::string_view> text = gpu_->frequency.read();
            const std::optional<std::uint64_t> busy = readUnsigned(gpu_->activity);
            if (text && busy && *busy <= 100) {
                auto [levels, current] = parseDPMLevels(*text);
                // The current level counts only when the DPM levels read now equal the table kept
                // at creation; busy is a percent of the span, so 1000 ms at 37 gives 370 active.
                if (levels == gpu_->megahertz) level = current;
                active = milliseconds * static_cast<std::int64_t>(*busy) / 100;
            }
        } else if (const std::optional<std::uint64_t> frequency = readUnsigned(gpu_->frequency)) {
            level = nearest(gpu_->megahertz, *frequency);
            // Active time is the span less the growth of rc6 residency, never below 0: 1000 ms
            // with 800 ms more in rc6 gives 200.
            const std::uint64_t rc6 = now->rc6Milliseconds >= before.rc6Milliseconds
                                          ? now->rc6Milliseconds - before.rc6Milliseconds
                                          : 0;
            active = milliseconds - std::min<std::int64_t>(milliseconds, static_cast<std::int64_t>(rc6));
        }
        // No level read, or a clock that went backwards, leaves out the GPUPH entry for this
        // delta.
        if (level && milliseconds >= 0) {
            states.residencies[0] = milliseconds - active;
            states.residencies[*level + 1] = active;
            delta.states["GPUPH"] = std::move(states);
        }
    }
    return delta;
}

std::vector<LinuxIOReportSource::ChannelSource> LinuxIOReportSource::channelSources() const {
    std::vector<ChannelSource> sources;
    for (const EnergyCounter& counter : counters_) {
        auto found = std::find_if(sources.begin(), sources.end(),
                                  [&](const ChannelSource& s) { return s.channel == counter.channel; });
        // Channels appear in the order their first counter was added, with every counter file of a
        // channel in its list.
        if (found == sources.end()) found = sources.insert(sources.end(), {counter.channel, {}});
        found->files.push_back(counter.counter.path());
    }
    for (const Cluster& cluster : clusters_) {
        // A cluster's list starts with the /proc/stat path, an empty string when that is not open,
        // followed by each CPU's time_in_state file.
        ChannelSource source{cluster.channel, {stat_ ? stat_->path() : std::string()}};
        for (const CPUFiles& cpu : cluster.cpus)
            source.files.push_back(cpu.timeInState.path());
        sources.push_back(std::move(source));
    }
    if (gpu_) sources.push_back({"GPUPH", {gpu_->frequency.path(), gpu_->activity.path()}});
    return sources;
}

}  // namespace varnel
