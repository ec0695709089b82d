// The floor of reading the process list at the program's cadence, for the soak to run beside the
// sampler: `process-floor SECONDS [INTERVAL]` reads every process's stat and statm with pread from
// descriptors kept open, every INTERVAL seconds (default 2), without parsing. Like the process
// reader it lists /proc again (and opens the files of the new processes) only when the last id
// the kernel handed out (the last field of /proc/loadavg) changed since the previous listing.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Kept {
    int pid = 0;
    int stat = -1;
    int statm = -1;
};

void closeKept(const Kept& process) {
    if (process.stat >= 0) ::close(process.stat);
    if (process.statm >= 0) ::close(process.statm);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 0;
    double interval = 2;
    const auto number = [](const char* text, double& value) {
        const std::string_view view(text);
        const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
        return error == std::errc() && end == view.data() + view.size() && value > 0;
    };
    if (argc < 2 || argc > 3 || !number(argv[1], seconds) || (argc == 3 && !number(argv[2], interval))) {
        std::fputs("usage: process-floor SECONDS [INTERVAL]\n", stderr);
        return 2;
    }
    DIR* proc = ::opendir("/proc");
    const int loadAverage = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (proc == nullptr || loadAverage < 0) return 1;
    std::vector<Kept> kept;
    std::vector<int> pids;
    std::array<char, 4096> buffer{};
    std::array<char, 128> lastLoad{};
    std::size_t lastLoadSize = 0;

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto next = std::chrono::steady_clock::now();
    while (next < end) {
        // The last id handed out: the text after the last space of /proc/loadavg.
        const ssize_t n = ::pread(loadAverage, buffer.data(), buffer.size(), 0);
        std::string_view load(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
        load = load.substr(load.rfind(' ') == std::string_view::npos ? 0 : load.rfind(' '));
        const bool listed = load.size() <= lastLoad.size() &&
                            std::string_view(lastLoad.data(), lastLoadSize) == load && lastLoadSize > 0;
        if (!listed) {
            lastLoadSize = std::min(load.size(), lastLoad.size());
            std::memcpy(lastLoad.data(), load.data(), lastLoadSize);
            pids.clear();
            ::rewinddir(proc);
            while (const dirent* entry = ::readdir(proc)) {
                int pid = 0;
                const char* const nameEnd = entry->d_name + std::strlen(entry->d_name);
                const auto [last, error] = std::from_chars(entry->d_name, nameEnd, pid);
                if (error == std::errc() && last == nameEnd) pids.push_back(pid);
            }
            std::ranges::sort(pids);
            std::erase_if(kept, [&](const Kept& process) {
                if (std::ranges::binary_search(pids, process.pid)) return false;
                closeKept(process);
                return true;
            });
            for (const int pid : pids) {
                const auto at = std::ranges::lower_bound(kept, pid, {}, &Kept::pid);
                if (at != kept.end() && at->pid == pid) continue;
                char path[48];
                const int length = std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
                Kept process{.pid = pid, .stat = ::open(path, O_RDONLY | O_CLOEXEC)};
                std::memcpy(path + length, "m", 2);
                process.statm = ::open(path, O_RDONLY | O_CLOEXEC);
                kept.insert(at, process);
            }
        }
        for (const Kept& process : kept) {
            if (process.stat >= 0) (void)::pread(process.stat, buffer.data(), buffer.size(), 0);
            if (process.statm >= 0) (void)::pread(process.statm, buffer.data(), buffer.size(), 0);
        }
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(interval));
        std::this_thread::sleep_until(next);
    }
    for (const Kept& process : kept)
        closeKept(process);
    ::closedir(proc);
    ::close(loadAverage);
    return 0;
}
