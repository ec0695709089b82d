/*
 * Turns the text of /proc/stat, /proc/loadavg, /proc/meminfo, /proc/vmstat, /proc/pressure/memory,
 * a zram mm_stat file and sysfs CPU lists into counters. Each parser walks its text with the
 * proctext scanners, which consume what they read from a string_view, so a line is read as a chain
 * of takeLine, takeWord and takeUnsigned calls. None keeps state between calls.
 */
#include "Platform/Linux/ProcParsers.h"

#include <algorithm>
#include <array>

#include "Platform/Linux/ProcText.h"

namespace varnel {

using namespace proctext;

namespace {

/// A line "cpuN ..." gives N and the rest of the line; the whole-machine line "cpu ..." and any
/// other line give nullopt.
std::optional<std::int64_t> takeCPUNumber(std::string_view& line) noexcept {
    // Works on a copy so that a rejected line leaves the caller's view untouched. The digit test
    // separates "cpu0" from the total line "cpu ".
    std::string_view rest = line;
    if (!consumePrefix(rest, "cpu") || rest.empty() || rest.front() < '0' || rest.front() > '9')
        return std::nullopt;
    const std::optional<std::uint64_t> id = takeUnsigned(rest);
    // The id must fit a positive int32 and be followed by a blank, so "cpu12x" is refused.
    if (!id || *id > 0x7FFF'FFFF || rest.empty() || !isBlank(rest.front())) return std::nullopt;
    line = rest;
    return static_cast<std::int64_t>(*id);
}

constexpr std::uint32_t low32(std::uint64_t value) noexcept { return static_cast<std::uint32_t>(value); }

}  // namespace

std::optional<CPUTicks> foldProcStatTicks(std::string_view fields) noexcept {
    std::array<std::uint64_t, 10> f{};
    std::size_t count = 0;
    while (count < f.size()) {
        const std::optional<std::uint64_t> value = takeUnsigned(fields);
        if (!value) break;
        f[count++] = *value;
    }
    skipBlanks(fields);
    // Later kernels may add columns; a column that is not a number means a damaged line.
    if (count < 4 || (!fields.empty() && count < f.size())) return std::nullopt;
    CPUTicks ticks;
    ticks.user = low32(f[0]);
    ticks.nice = low32(f[1]);
    // Unread columns are 0. For example, system 100, irq 5 and softirq 7 give system 112, and idle
    // 900, iowait 20 and steal 3 give idle 923.
    ticks.system = low32(f[2] + f[5] + f[6]);
    ticks.idle = low32(f[3] + f[4] + f[7]);
    return ticks;
}

std::optional<CPUTicks> parseProcStat(std::string_view text, std::vector<CoreTicks>* cores) {
    if (cores != nullptr) cores->clear();
    std::string_view line = takeLine(text);
    if (!consumePrefix(line, "cpu") || line.empty() || !isBlank(line.front())) return std::nullopt;
    const std::optional<CPUTicks> total = foldProcStatTicks(line);
    if (!total || cores == nullptr) return total;

    // Stops at the first line that is not "cpuN", for example "intr", so only the run of per-CPU
    // lines directly after the total is taken.
    for (;;) {
        line = takeLine(text);
        const std::optional<std::int64_t> id = takeCPUNumber(line);
        if (!id) break;
        const std::optional<CPUTicks> ticks = foldProcStatTicks(line);
        // A malformed line, or an id not above the previous one (cpu0, cpu2, cpu1), empties the
        // whole list, but the total is still returned.
        if (!ticks || (!cores->empty() && cores->back().id >= *id)) {
            cores->clear();
            break;
        }
        cores->push_back(CoreTicks{*id, *ticks});
    }
    return total;
}

std::optional<std::int64_t> parseBootTime(std::string_view text) noexcept {
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        if (!consumePrefix(line, "btime") || line.empty() || !isBlank(line.front())) continue;
        const std::optional<std::uint64_t> seconds = parseUnsignedText(line);
        // The rest of the line must be one number that fits int64. Otherwise nullopt is returned
        // without looking at later lines.
        if (!seconds || *seconds > 0x7FFF'FFFF'FFFF'FFFFULL) return std::nullopt;
        return static_cast<std::int64_t>(*seconds);
    }
    return std::nullopt;
}

std::optional<sampling::LoadAverage> parseLoadAverage(std::string_view text) noexcept {
    const std::optional<double> one = takeDouble(text);
    const std::optional<double> five = one ? takeDouble(text) : std::nullopt;
    const std::optional<double> fifteen = five ? takeDouble(text) : std::nullopt;
    // The character after the third average must be a blank, a newline or the end: "0.10 0.20 0.30
    // 1/200" passes and "0.10 0.20 0.30x" fails.
    if (!fifteen || (!text.empty() && !isBlank(text.front()) && text.front() != '\n')) return std::nullopt;
    return sampling::LoadAverage{*one, *five, *fifteen};
}

void parseMeminfo(std::string_view text, MemoryCounters& c) noexcept {
    struct Field {
        std::string_view key;
        std::optional<std::uint64_t> MemoryCounters::*member;
    };
    static constexpr Field fields[] = {
        {"MemTotal", &MemoryCounters::total},
        {"MemFree", &MemoryCounters::free},
        {"MemAvailable", &MemoryCounters::available},
        {"Active(anon)", &MemoryCounters::activeAnon},
        {"Inactive(anon)", &MemoryCounters::inactiveAnon},
        {"Active(file)", &MemoryCounters::activeFile},
        {"Inactive(file)", &MemoryCounters::inactiveFile},
        {"Unevictable", &MemoryCounters::unevictable},
        {"SUnreclaim", &MemoryCounters::slabUnreclaimable},
        {"KernelStack", &MemoryCounters::kernelStack},
        {"PageTables", &MemoryCounters::pageTables},
        {"Percpu", &MemoryCounters::perCPU},
        {"Zswap", &MemoryCounters::zswap},
        {"SwapTotal", &MemoryCounters::swapTotal},
        {"SwapFree", &MemoryCounters::swapFree},
    };
    // All fifteen figures are reset first, so a key absent from this text leaves its figure absent
    // rather than stale.
    for (const Field& f : fields)
        c.*(f.member) = std::nullopt;

    while (!text.empty()) {
        std::string_view line = takeLine(text);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        const auto field = std::find_if(std::begin(fields), std::end(fields),
                                        [key](const Field& f) { return f.key == key; });
        if (field == std::end(fields)) continue;
        std::string_view rest = line.substr(colon + 1);
        const std::optional<std::uint64_t> value = takeUnsigned(rest);
        if (!value) continue;
        const std::string_view unit = takeWord(rest);
        skipBlanks(rest);
        if (!rest.empty()) continue;
        if (unit == "kB") {
            // A kB value whose byte count would overflow 64 bits is skipped. "MemTotal: 16 kB"
            // gives 16384 bytes. A unit other than kB or none leaves the figure absent.
            if (*value > UINT64_MAX / 1024) continue;
            c.*(field->member) = *value * 1024;
        } else if (unit.empty()) {
            c.*(field->member) = *value;
        }
    }
}

void parseVmstat(std::string_view text, MemoryCounters& c) noexcept {
    c.pagedInKiB = c.pagedOutKiB = c.swappedIn = c.swappedOut = std::nullopt;
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        const std::string_view key = takeWord(line);
        std::optional<std::uint64_t>* target = nullptr;
        if (key == "pgpgin")
            target = &c.pagedInKiB;
        else if (key == "pgpgout")
            target = &c.pagedOutKiB;
        else if (key == "pswpin")
            target = &c.swappedIn;
        else if (key == "pswpout")
            target = &c.swappedOut;
        // The rest of the line must be a single number, otherwise the figure becomes absent. A key
        // seen twice keeps its last value.
        if (target != nullptr) *target = parseUnsignedText(line);
    }
}

void parseMemoryPressure(std::string_view text, MemoryCounters& c) noexcept {
    c.someStalled10s = c.fullStalled10s = std::nullopt;
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        const std::string_view kind = takeWord(line);
        std::optional<double>* target = nullptr;
        if (kind == "some")
            target = &c.someStalled10s;
        else if (kind == "full")
            target = &c.fullStalled10s;
        if (target == nullptr) continue;
        for (std::string_view word = takeWord(line); !word.empty(); word = takeWord(line)) {
            if (!consumePrefix(word, "avg10=")) continue;
            const std::optional<double> value = takeDouble(word);
            // The first avg10= word ends the scan whether or not its value is accepted. The value
            // must fill the word and be non-negative: "avg10=0.25" gives 0.25.
            if (value && word.empty() && *value >= 0) *target = value;
            break;
        }
    }
}

std::optional<std::uint64_t> parseZramMemoryUsed(std::string_view text) noexcept {
    std::optional<std::uint64_t> value;
    // Reads the first three numbers and keeps the third. A missing one, as in an empty file, gives
    // nullopt.
    for (int field = 0; field < 3; ++field) {
        value = takeUnsigned(text);
        if (!value) return std::nullopt;
    }
    return value;
}

bool parseCPUList(std::string_view text, std::vector<std::int64_t>& ids) {
    constexpr std::uint64_t maximumCPUs = 65536;
    ids.clear();
    while (!text.empty() && (text.back() == '\n' || isBlank(text.back())))
        text.remove_suffix(1);
    if (text.empty()) return true;  // the kernel writes an empty list as an empty line
    for (;;) {
        std::uint64_t first = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), first);
        if (error != std::errc{}) break;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        std::uint64_t last = first;
        if (consumePrefix(text, "-")) {
            auto [end2, error2] = std::from_chars(text.data(), text.data() + text.size(), last);
            if (error2 != std::errc{} || last < first) break;
            text.remove_prefix(static_cast<std::size_t>(end2 - text.data()));
        }
        // Ids at or above 65536 fail. A group starting at or below the last id taken also fails,
        // which keeps the list ascending and free of duplicates: "0-3,3" and "4,2" both fail.
        if (last >= maximumCPUs || (!ids.empty() && static_cast<std::uint64_t>(ids.back()) >= first)) break;
        for (std::uint64_t id = first; id <= last; ++id)
            ids.push_back(static_cast<std::int64_t>(id));
        if (text.empty()) return true;
        if (!consumePrefix(text, ",")) break;
    }
    ids.clear();
    return false;
}

}  // namespace varnel
