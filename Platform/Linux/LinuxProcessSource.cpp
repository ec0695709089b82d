#include "Platform/Linux/LinuxProcessSource.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/ProcessFileParsers.h"

namespace varnel {

namespace {

/// The files of a process in the order of KeptProcess::fds.
constexpr std::array<std::string_view, 3> fileNames{"stat", "statm", "io"};
constexpr std::size_t statIndex = 0;
constexpr std::size_t statmIndex = 1;
constexpr std::size_t ioIndex = 2;

/// Files kept open at most (up to three per process, so about 2,700 processes). The program waits on
/// descriptors with epoll and poll only, never select(), so descriptors above 1024 are safe; the
/// factory raises the soft open-file limit to make room (raiseOpenFileLimit).
constexpr std::size_t keptFilesCeiling = 8192;

/// "<pid>/<file>" with its terminating zero, for the *at calls relative to the /proc folder.
struct RelativePath {
    std::array<char, 32> text{};

    RelativePath(std::int32_t pid, std::string_view file) {
        char* end = std::to_chars(text.data(), text.data() + 12, pid).ptr;
        *end++ = '/';
        std::memcpy(end, file.data(), file.size());
        end[file.size()] = '\0';
    }
    const char* c_str() const noexcept { return text.data(); }
};

int openAt(int folder, const RelativePath& path) noexcept {
    int fd = -1;
    do {
        fd = ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

/// Whether a failed open or read says the process is no longer there.
bool meansGone(int error) noexcept { return error == ENOENT || error == ESRCH; }

void closeAll(std::array<int, 3>& fds) noexcept {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

std::size_t defaultMaximumKeptFiles() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return keptFilesCeiling;
    // Half the limit stays for everything else the process opens.
    return std::min<std::size_t>(keptFilesCeiling, limit.rlim_cur / 2);
}

long positiveOr(long value, long fallback) noexcept { return value > 0 ? value : fallback; }

}  // namespace

void raiseOpenFileLimit() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, keptFilesCeiling * 2);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
}

LinuxProcessSource::LinuxProcessSource(std::string root)
    : LinuxProcessSource(std::move(root), positiveOr(sysconf(_SC_CLK_TCK), 100),
                         positiveOr(sysconf(_SC_PAGESIZE), 4096), defaultMaximumKeptFiles()) {}

LinuxProcessSource::LinuxProcessSource(std::string root, long ticksPerSecond, long pageSize,
                                       std::size_t maximumKeptFiles)
    : root_(std::move(root)),
      secondsPerTick_(1.0 / static_cast<double>(positiveOr(ticksPerSecond, 100))),
      pageSize_(static_cast<std::uint64_t>(positiveOr(pageSize, 4096))),
      maximumKeptFiles_(maximumKeptFiles) {}

LinuxProcessSource::~LinuxProcessSource() {
    for (KeptProcess& process : kept_)
        closeKept(process);
    if (listing_ != nullptr) closedir(listing_);
}

double LinuxProcessSource::secondsPerTick() { return secondsPerTick_; }

bool LinuxProcessSource::openListing() {
    if (listing_ == nullptr) listing_ = opendir(pathUnderRoot(root_, "proc").c_str());
    return listing_ != nullptr;
}

void LinuxProcessSource::closeKept(KeptProcess& process) noexcept { closeAll(process.fds); }

std::vector<LinuxProcessSource::KeptProcess>::iterator LinuxProcessSource::findKept(std::int32_t pid) {
    const auto at = std::lower_bound(kept_.begin(), kept_.end(), pid,
                                     [](const KeptProcess& p, std::int32_t id) { return p.pid < id; });
    return at != kept_.end() && at->pid == pid ? at : kept_.end();
}

std::optional<std::int32_t> LinuxProcessSource::lastCreatedID() {
    if (!checkedNamespace_) {
        checkedNamespace_ = true;
        // The "self" link of a procfs names the reader by its id in that procfs's namespace.
        std::array<char, 16> self{};
        const ssize_t n = readlinkat(dirfd(listing_), "self", self.data(), self.size());
        std::array<char, 16> own{};
        const char* ownEnd = std::to_chars(own.data(), own.data() + own.size(), getpid()).ptr;
        if (n > 0 && std::string_view(self.data(), static_cast<std::size_t>(n)) ==
                         std::string_view(own.data(), static_cast<std::size_t>(ownEnd - own.data())))
            loadAverage_.emplace(pathUnderRoot(root_, "proc/loadavg"), 128);
    }
    if (!loadAverage_) return std::nullopt;
    // "0.52 0.58 0.59 3/812 104221\n": the last field is the last id handed out.
    const std::optional<std::string_view> text = loadAverage_->read();
    if (!text) return std::nullopt;
    std::string_view line = *text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    const std::size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(line.data() + space + 1, line.data() + line.size(), id);
    if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
    return id;
}

bool LinuxProcessSource::listProcesses(std::vector<std::int32_t>& pids) {
    pids.clear();
    if (!openListing()) return false;
    const std::optional<std::int32_t> lastID = lastCreatedID();
    if (lastID && lastID == listedAfterID_) {
        // No task was created since the last listing: its processes less those that ended.
        if (!ended_.empty()) {
            std::sort(ended_.begin(), ended_.end());
            std::erase_if(listed_, [&](std::int32_t pid) {
                return std::binary_search(ended_.begin(), ended_.end(), pid);
            });
            ended_.clear();
        }
        pids.assign(listed_.begin(), listed_.end());
        return true;
    }
    listedAfterID_.reset();
    ended_.clear();
    ++listingCount_;
    rewinddir(listing_);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing_);
        if (entry == nullptr) {
            if (errno != 0) {
                pids.clear();
                return false;
            }
            break;
        }
        if (const std::optional<std::int32_t> pid = parseProcessID(entry->d_name)) pids.push_back(*pid);
    }
    // The kernel lists processes by ascending id; another folder may not.
    if (!std::is_sorted(pids.begin(), pids.end())) std::sort(pids.begin(), pids.end());

    if (lastID) {
        listed_.assign(pids.begin(), pids.end());
        listedAfterID_ = lastID;
    }

    // Let go of the files of processes that are no longer listed.
    auto listed = pids.begin();
    std::erase_if(kept_, [&](KeptProcess& process) {
        listed = std::lower_bound(listed, pids.end(), process.pid);
        if (listed != pids.end() && *listed == process.pid) return false;
        closeKept(process);
        return true;
    });
    return true;
}

LinuxProcessSource::FileRead LinuxProcessSource::readFile(int fd, std::size_t index, std::string_view& text) {
    std::array<char, 4096>& buffer = buffers_[index];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == ESRCH ? FileRead::gone : FileRead::failed;
        }
        // A full buffer may have cut the text; none of these files comes near its size.
        if (static_cast<std::size_t>(n) == buffer.size()) return FileRead::failed;
        text = std::string_view(buffer.data(), static_cast<std::size_t>(n));
        return FileRead::ok;
    }
}

bool LinuxProcessSource::parse(const std::array<std::string_view, filesPerProcess>& texts, bool ioRead,
                               ProcessKey& key, ProcessReading& reading) const {
    const std::optional<ProcessStatFields> stat = parseProcessStat(texts[statIndex]);
    const std::optional<std::uint64_t> pages = parseStatmOwnPages(texts[statmIndex]);
    if (!stat || !pages) return false;
    // io that was read but does not parse leaves the storage counters unknown, as a closed one does.
    const std::optional<ProcessIOBytes> io = ioRead ? parseProcessIO(texts[ioIndex]) : std::nullopt;
    key.start = stat->startTime;
    reading = ProcessReading{.cpuTicks = stat->cpuTicks,
                             .memory = *pages * pageSize_,
                             .diskRead = io ? io->read : 0,
                             .diskWritten = io ? io->written : 0,
                             .energy = 0,
                             .diskKnown = io.has_value()};
    return true;
}

LinuxProcessSource::FileRead LinuxProcessSource::readKept(KeptProcess& process, ProcessKey& key,
                                                          ProcessReading& reading) {
    std::array<std::string_view, filesPerProcess> texts;
    for (const std::size_t i : {statIndex, statmIndex}) {
        const FileRead result = readFile(process.fds[i], i, texts[i]);
        if (result != FileRead::ok) return result;
    }
    const bool ioRead = readsStorage_ && readIO(process, texts[ioIndex]);
    key.pid = process.pid;
    // Text that does not parse from a kept file is treated like an ended process: the files are
    // opened afresh, and only what fails then counts.
    return parse(texts, ioRead, key, reading) ? FileRead::ok : FileRead::gone;
}

bool LinuxProcessSource::readIO(KeptProcess& process, std::string_view& text) {
    int& fd = process.fds[ioIndex];
    if (fd < 0 && !process.ioClosed && listing_ != nullptr) {
        fd = openAt(dirfd(listing_), RelativePath(process.pid, fileNames[ioIndex]));
        process.ioClosed = fd < 0;
    }
    if (fd < 0) return false;
    switch (readFile(fd, ioIndex, text)) {
        case FileRead::ok:
            return true;
        case FileRead::gone:
            return false;
        case FileRead::failed:
            // Permission to read io is checked at each read: a process that changed its owner
            // closes it. Its storage counters stay unknown while its files are kept.
            ::close(fd);
            fd = -1;
            process.ioClosed = true;
            return false;
    }
    return false;
}

ProcessReadResult LinuxProcessSource::readProcess(std::int32_t pid, ProcessKey& key,
                                                  ProcessReading& reading) {
    if (const auto kept = findKept(pid); kept != kept_.end()) {
        const FileRead result = readKept(*kept, key, reading);
        if (result == FileRead::ok) return ProcessReadResult::read;
        closeKept(*kept);
        kept_.erase(kept);
        // An ended process's files fail to read even when another process took over its id.
        if (result == FileRead::failed) return ProcessReadResult::denied;
    }
    const ProcessReadResult result = readFresh(pid, key, reading);
    // Left out of the lists that follow while no listing is made.
    if (result == ProcessReadResult::gone && listedAfterID_) ended_.push_back(pid);
    return result;
}

ProcessReadResult LinuxProcessSource::readFresh(std::int32_t pid, ProcessKey& key, ProcessReading& reading) {
    if (listing_ == nullptr) return ProcessReadResult::gone;
    const int folder = dirfd(listing_);
    KeptProcess process{pid, {-1, -1, -1}, false};

    // stat and statm are readable by everyone, so failing to open stat means the process ended.
    // io is open only to the process's owner (with ptrace access): when it cannot be opened the
    // process is still read, with its storage counters unknown. It is opened only while storage
    // counters are read.
    for (const std::size_t i : {statIndex, statmIndex}) {
        process.fds[i] = openAt(folder, RelativePath(pid, fileNames[i]));
        if (process.fds[i] < 0) {
            const bool gone = i == statIndex && meansGone(errno);
            closeKept(process);
            return gone ? ProcessReadResult::gone : ProcessReadResult::denied;
        }
    }
    std::array<std::string_view, filesPerProcess> texts;
    for (const std::size_t i : {statIndex, statmIndex}) {
        const FileRead result = readFile(process.fds[i], i, texts[i]);
        if (result != FileRead::ok) {
            closeKept(process);
            return result == FileRead::gone ? ProcessReadResult::gone : ProcessReadResult::denied;
        }
    }
    const bool ioRead = readsStorage_ && readIO(process, texts[ioIndex]);
    key.pid = pid;
    if (!parse(texts, ioRead, key, reading)) {
        closeKept(process);
        return ProcessReadResult::denied;
    }

    if (keptFileCount() + filesPerProcess <= maximumKeptFiles_) {
        const auto at = std::lower_bound(kept_.begin(), kept_.end(), pid,
                                         [](const KeptProcess& p, std::int32_t id) { return p.pid < id; });
        kept_.insert(at, process);
    } else {
        closeKept(process);
    }
    return ProcessReadResult::read;
}

std::optional<std::string_view> LinuxProcessSource::readShortName(std::int32_t pid) {
    if (!openListing()) return std::nullopt;
    const int fd = openAt(dirfd(listing_), RelativePath(pid, "comm"));
    if (fd < 0) return std::nullopt;
    std::string_view text;
    const FileRead result = readFile(fd, 0, text);
    ::close(fd);
    if (result != FileRead::ok) return std::nullopt;
    if (text.ends_with('\n')) text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> LinuxProcessSource::readExecutablePath(std::int32_t pid) {
    if (!openListing()) return std::nullopt;
    const ssize_t n =
        readlinkat(dirfd(listing_), RelativePath(pid, "exe").c_str(), pathBuffer_.data(), pathBuffer_.size());
    // A link that fills the buffer may have been cut.
    if (n <= 0 || static_cast<std::size_t>(n) >= pathBuffer_.size()) return readFirstArgument(pid);
    std::string_view path(pathBuffer_.data(), static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
    return path;
}

std::optional<std::string_view> LinuxProcessSource::readFirstArgument(std::int32_t pid) {
    const int fd = openAt(dirfd(listing_), RelativePath(pid, "cmdline"));
    if (fd < 0) return std::nullopt;
    ssize_t n = 0;
    do {
        n = ::pread(fd, pathBuffer_.data(), pathBuffer_.size() - 1, 0);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return std::nullopt;  // a kernel thread or a process that is ending
    const std::string_view text(pathBuffer_.data(), static_cast<std::size_t>(n));
    const std::size_t end = text.find('\0');
    // Without its terminating zero, an argument that fills the buffer may have been cut.
    if (end == std::string_view::npos && text.size() == pathBuffer_.size() - 1) return std::nullopt;
    const std::string_view first = text.substr(0, end);
    if (first.empty()) return std::nullopt;
    return first;
}

}  // namespace varnel
