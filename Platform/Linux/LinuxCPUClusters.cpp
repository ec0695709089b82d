/*
 * Groups the online CPUs into performance clusters and lists the frequency states of the CPUs and
 * the GPU from sysfs under a root folder. readLinuxCPUClusters reads CPU kinds through
 * LinuxCPUSource, lets discoverTopology rank them into levels, then files each CPU under its
 * level. The frequency readers try their sources in a fixed order and fall back to an evenly
 * stepped range built by steps.
 */
#include "Platform/Linux/LinuxCPUClusters.h"

#include <algorithm>
#include <array>

#include "Core/Readers/CPUTopology.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/LinuxCPUSource.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

// Level 0 is checked first, so a lone level is "P", not "E". Middle letters stop at "O": six
// levels give P, M, N, O, O, E, and four give P, M, N, E.
std::string clusterTypeOfLevel(std::size_t level, std::size_t levelCount) {
    if (level == 0) return "P";
    if (level + 1 == levelCount) return "E";
    return std::string(1, static_cast<char>('M' + std::min<std::size_t>(level - 1, 2)));
}

// With no kind records at all, the topology is one level of every online CPU, so every CPU counts.
// Otherwise only CPUs in a hybrid list or with a capacity reading count. binary_search needs each
// hybrid list ascending.
bool isListed(const CPUKindRecords& records, std::int64_t id) {
    if (records.hybridKinds.empty() && records.capacities.empty()) return true;
    for (const std::vector<std::int64_t>& kind : records.hybridKinds) {
        if (std::binary_search(kind.begin(), kind.end(), id)) return true;
    }
    return std::any_of(records.capacities.begin(), records.capacities.end(),
                       [id](const CPUKindRecords::Capacity& c) { return c.id == id; });
}

// `minimum` to `maximum` (whole numbers in one unit) in steps of `step`, the maximum always last;
// empty when either is missing, 0, or the maximum is below the minimum.
std::vector<std::uint32_t> steps(const std::optional<std::string>& minimum,
                                 const std::optional<std::string>& maximum, std::uint32_t step) {
    const std::optional<std::uint64_t> low = minimum ? proctext::parseUnsignedText(*minimum) : std::nullopt;
    const std::optional<std::uint64_t> high = maximum ? proctext::parseUnsignedText(*maximum) : std::nullopt;
    if (!low || !high || *low == 0 || *high < *low || *high > 0xFFFF'FFFFULL) return {};
    // More than 1000 steps between the ends gives an empty list rather than a huge one.
    if ((*high - *low) / step > 1000) return {};
    std::vector<std::uint32_t> values;
    // Steps stop below the maximum, which is then appended once. 800000 to 3450000 in steps of
    // 100000 gives 800000 … 3400000, then 3450000. Equal ends give one value.
    for (std::uint64_t value = *low; value < *high; value += step)
        values.push_back(static_cast<std::uint32_t>(value));
    values.push_back(static_cast<std::uint32_t>(*high));
    return values;
}

// The numbers at the start of each line (time_in_state) or separated by blanks on one line
// (scaling_available_frequencies).
std::vector<std::uint32_t> kilohertzList(std::string_view text, bool firstColumnOnly) {
    std::vector<std::uint32_t> values;
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        while (true) {
            const std::string_view word = proctext::takeWord(line);
            if (word.empty()) break;
            const std::optional<std::uint64_t> value = proctext::parseUnsignedText(word);
            // Zero, unparsable and over 32 bit words are dropped. With firstColumnOnly the loop
            // stops after the first word even when that word was dropped, so the time column of
            // time_in_state is never taken.
            if (value && *value > 0 && *value <= UINT32_MAX)
                values.push_back(static_cast<std::uint32_t>(*value));
            if (firstColumnOnly) break;
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

}  // namespace

std::vector<LinuxCPUCluster> readLinuxCPUClusters(const std::string& root) {
    LinuxCPUSource source(root);
    std::vector<std::int64_t> ids;
    if (!source.readOnlineCPUs(ids) || ids.empty()) return {};
    CPUKindRecords records;
    source.readCPUKinds(ids, records);
    const CPUTopology topology = discoverTopology(ids, records);

    std::vector<LinuxCPUCluster> clusters;
    for (std::size_t level = 0; level < topology.levels.size(); ++level) {
        clusters.push_back(
            {clusterTypeOfLevel(level, topology.levels.size()), topology.levels[level].logicalCPUCount, {}});
    }
    for (std::int64_t id : ids) {
        if (!isListed(records, id)) continue;
        // levelOfCPU is indexed by the CPU number itself. A level past the last cluster drops the
        // CPU.
        const auto level = static_cast<std::size_t>(topology.levelOfCPU[static_cast<std::size_t>(id)]);
        if (level < clusters.size()) clusters[level].cpus.push_back(id);
    }
    return clusters;
}

std::vector<std::uint32_t> readCPUFrequencyKilohertz(const std::string& root, std::int64_t cpu) {
    const std::string policy = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/";
    // One buffer serves every read here; each text is parsed into values before the buffer is read
    // again.
    std::array<char, 4096> buffer;
    if (const auto text =
            readSmallFile(pathUnderRoot(root, policy + "scaling_available_frequencies"), buffer)) {
        std::vector<std::uint32_t> values = kilohertzList(*text, false);
        if (!values.empty()) return values;
    }
    if (const auto text = readSmallFile(pathUnderRoot(root, policy + "stats/time_in_state"), buffer)) {
        std::vector<std::uint32_t> values = kilohertzList(*text, true);
        if (!values.empty()) return values;
    }
    return steps(readTrimmedAttribute(pathUnderRoot(root, policy + "cpuinfo_min_freq")),
                 readTrimmedAttribute(pathUnderRoot(root, policy + "cpuinfo_max_freq")), 100'000);
}

std::pair<std::vector<std::uint32_t>, std::optional<std::size_t>> parseDPMLevels(std::string_view text) {
    std::vector<std::uint32_t> levels;
    std::optional<std::size_t> current;
    while (!text.empty()) {
        std::string_view line = proctext::trimmed(proctext::takeLine(text));
        if (line.empty()) continue;
        const std::optional<std::uint64_t> index = proctext::takeUnsigned(line);
        // Any malformed line empties the whole result, with no current level. The index is never
        // compared with the line's position.
        if (!index || !proctext::consumePrefix(line, ":")) return {};
        proctext::skipBlanks(line);
        const std::optional<std::uint64_t> megahertz = proctext::takeUnsigned(line);
        if (!megahertz || *megahertz == 0 || *megahertz > 100'000 ||
            (!proctext::consumePrefix(line, "Mhz") && !proctext::consumePrefix(line, "MHz")))
            return {};
        // Levels must strictly ascend; an equal or lower value rejects the whole text.
        if (!levels.empty() && *megahertz <= levels.back()) return {};
        levels.push_back(static_cast<std::uint32_t>(*megahertz));
        // Only a lone "*" after the unit marks the current level; other trailing text is accepted
        // and ignored. "0: 500Mhz\n1: 1800Mhz *\n" gives {500, 1800} with current 1.
        if (proctext::trimmed(line) == "*") current = levels.size() - 1;
    }
    if (levels.empty()) current.reset();
    return {std::move(levels), current};
}

std::optional<LinuxGPUStates> readLinuxGPUStates(const std::string& root) {
    const std::string drm = pathUnderRoot(root, "sys/class/drm");
    // Cards 0 through 15 are tried in order, and the first card that yields states wins.
    for (int card = 0; card < 16; ++card) {
        const std::string folder = drm + "/card" + std::to_string(card);
        std::array<char, 4096> buffer;
        if (const auto text = readSmallFile(folder + "/device/pp_dpm_sclk", buffer)) {
            auto [levels, current] = parseDPMLevels(*text);
            if (!levels.empty())
                return LinuxGPUStates{LinuxGPUStates::Driver::amdgpu, folder, std::move(levels)};
        }
        // A readable gt_act_freq_mhz marks an i915 card. With gt_RPn_freq_mhz 300 and
        // gt_RP0_freq_mhz 1300, the states are 300, 350 … 1250, 1300 MHz.
        if (readTrimmedAttribute(folder + "/gt_act_freq_mhz")) {
            std::vector<std::uint32_t> megahertz =
                steps(readTrimmedAttribute(folder + "/gt_RPn_freq_mhz"),
                      readTrimmedAttribute(folder + "/gt_RP0_freq_mhz"), 50);
            if (!megahertz.empty())
                return LinuxGPUStates{LinuxGPUStates::Driver::i915, folder, std::move(megahertz)};
        }
    }
    return std::nullopt;
}

std::optional<std::string> parseCPUInfoModelName(std::string_view cpuinfo) {
    while (!cpuinfo.empty()) {
        std::string_view line = proctext::takeLine(cpuinfo);
        if (!proctext::consumePrefix(line, "model name")) continue;
        proctext::skipBlanks(line);
        if (!proctext::consumePrefix(line, ":")) continue;
        const std::string_view name = proctext::trimmed(line);
        // The first matching line decides: an empty name gives nullopt without looking at later
        // lines.
        if (name.empty()) return std::nullopt;
        return std::string(name);
    }
    return std::nullopt;
}

}  // namespace varnel
