/*
 * Takes a snapshot of what the process and one named thread have spent so far. It records the
 * clock and the process's processor time, then reads the thread's entries under /proc/self/task
 * for its context-switch counts and running time. Subtracting two snapshots taken around some work
 * gives that work's cost.
 */
#include "Tools/SamplingCostMark.h"

#include <dirent.h>

#include <array>
#include <string>

#include "Core/Readers/OwnCPUUsage.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

ContextSwitches parseContextSwitches(std::string_view status) noexcept {
    ContextSwitches switches;
    while (!status.empty()) {
        std::string_view line = proctext::takeLine(status);
        std::optional<std::uint64_t>* target = nullptr;
        if (proctext::consumePrefix(line, "voluntary_ctxt_switches:"))
            target = &switches.voluntary;
        else if (proctext::consumePrefix(line, "nonvoluntary_ctxt_switches:"))
            target = &switches.nonvoluntary;
        // Lines other than the two counters are skipped. A counter line that appears twice keeps
        // the later value.
        if (target) *target = proctext::parseUnsignedText(proctext::trimmed(line));
    }
    return switches;
}

SamplingCostMark SamplingCostMark::now(std::string_view threadName) {
    SamplingCostMark mark;
    mark.instant = ContinuousClock::now();
    mark.processCPU = OwnCPUUsage::cpuTime();
    DIR* tasks = ::opendir("/proc/self/task");
    // When the task folder cannot be opened, or no thread has the name, the thread figures stay
    // empty while the instant and process time are kept.
    if (tasks == nullptr) return mark;
    std::array<char, 4096> buffer{};
    while (const dirent* entry = ::readdir(tasks)) {
        // Skips the "." and ".." entries; thread folders are named by their ids.
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        const std::optional<std::string_view> comm = readSmallFile(task + "/comm", buffer);
        // comm ends in a newline, hence the trim. All three reads share buffer, and the code
        // finishes with each text before the next read.
        if (!comm || proctext::trimmed(*comm) != threadName) continue;
        if (const std::optional<std::string_view> status = readSmallFile(task + "/status", buffer)) {
            const ContextSwitches switches = parseContextSwitches(*status);
            mark.threadWakeups = switches.voluntary;
            mark.threadPreemptions = switches.nonvoluntary;
        }
        // "<time on the processor, ns> <time waiting to run, ns> <timeslices>"
        if (std::optional<std::string_view> schedstat = readSmallFile(task + "/schedstat", buffer)) {
            if (const std::optional<std::uint64_t> running = proctext::takeUnsigned(*schedstat))
                mark.threadCPU = std::chrono::nanoseconds(*running);
        }
        // Stops at the first thread with the name.
        break;
    }
    ::closedir(tasks);
    return mark;
}

}  // namespace varnel
