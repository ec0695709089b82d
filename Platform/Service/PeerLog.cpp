/*
 * Limits log lines per uid with fixed windows. A uid's first line opens a window; up to perWindow
 * lines pass within it, and later ones only raise its suppressed count. When a file is kept, each
 * report reloads the windows under an exclusive flock, updates them and writes them back, so
 * processes of one service share a single account. A suppressed count is written when the uid's
 * next window opens, or for every window by reportSuppressed.
 */
#include "Platform/Service/PeerLog.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Service/RootOnlyFile.h"

namespace varnel {
namespace {

// Uids are few on any machine; past this many windows the ones that ended are forgotten.
constexpr std::size_t keptWindows = 256;
// The kept file: one line per window, "<uid> <start, ns> <lines> <suppressed>".
constexpr std::size_t largestKeptFile = 64 * 1024;

/// Holds the kept file's flock for a scope; nothing with no file.
class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        if (fd_ >= 0) flock(fd_, LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

}  // namespace

PeerLog::PeerLog(Diagnostics log, std::size_t perWindow, std::chrono::nanoseconds window, Now now)
    : log_(std::move(log)),
      perWindow_(perWindow),
      window_(window),
      now_(now ? std::move(now) : Now([] { return ContinuousClock::now(); })) {}

PeerLog::~PeerLog() {
    if (kept_ >= 0) close(kept_);
}

// Opens the file before taking the mutex and replaces any file kept earlier. Nothing is read here;
// the next report loads it.
std::expected<void, std::string> PeerLog::keepIn(const std::string& path) {
    auto fd = openRootOnlyFile(path);
    if (!fd) return std::unexpected(fd.error());
    std::scoped_lock lock(mutex_);
    if (kept_ >= 0) close(kept_);
    kept_ = *fd;
    return {};
}

// Replaces the windows in memory with the file's. A malformed line is skipped while the rest still
// load, and an empty file leaves no windows. Callers hold both the mutex and the flock.
void PeerLog::load() {
    std::vector<char> bytes(largestKeptFile);
    const ssize_t count = pread(kept_, bytes.data(), bytes.size(), 0);
    if (count < 0) return;  // The windows in memory stand.
    windows_.clear();
    const char* at = bytes.data();
    const char* const end = bytes.data() + count;
    while (at < end) {
        const char* const lineEnd = std::find(at, end, '\n');
        std::uint32_t uid = 0;
        std::int64_t start = 0;
        std::size_t lines = 0;
        std::size_t suppressed = 0;
        auto parsed = std::from_chars(at, lineEnd, uid);
        // Each field must be followed by exactly one space, and the last by the line's end. "1000
        // 5000 3 0" loads uid 1000 with 3 lines and none suppressed; "1000 5000 3" is skipped.
        bool good = parsed.ec == std::errc{} && parsed.ptr < lineEnd && *parsed.ptr == ' ';
        if (good) parsed = std::from_chars(parsed.ptr + 1, lineEnd, start);
        good = good && parsed.ec == std::errc{} && parsed.ptr < lineEnd && *parsed.ptr == ' ';
        if (good) parsed = std::from_chars(parsed.ptr + 1, lineEnd, lines);
        good = good && parsed.ec == std::errc{} && parsed.ptr < lineEnd && *parsed.ptr == ' ';
        if (good) parsed = std::from_chars(parsed.ptr + 1, lineEnd, suppressed);
        if (good && parsed.ec == std::errc{} && parsed.ptr == lineEnd)
            windows_[static_cast<uid_t>(uid)] =
                Window{.start = ContinuousInstant(std::chrono::nanoseconds(start)),
                       .lines = lines,
                       .suppressed = suppressed};
        at = lineEnd + 1;
    }
}

void PeerLog::save() const {
    std::string text;
    for (const auto& [uid, window] : windows_)
        text += std::to_string(uid) + ' ' +
                std::to_string(std::chrono::nanoseconds(window.start.time_since_epoch()).count()) + ' ' +
                std::to_string(window.lines) + ' ' + std::to_string(window.suppressed) + '\n';
    // Truncates only after a complete write, so a shorter text never leaves the tail of a longer
    // earlier one behind.
    if (pwrite(kept_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        static_cast<void>(ftruncate(kept_, static_cast<off_t>(text.size())));
}

void PeerLog::report(uid_t uid, DiagnosticLevel level, std::string_view message) {
    if (!log_.enables(level)) return;
    // Root can write the log itself.
    if (uid == 0) {
        log_.report(level, message);
        return;
    }
    std::size_t suppressed = 0;
    {
        std::scoped_lock lock(mutex_);
        // Another process of the service may have written since: the file, under its lock, is
        // the one account of the windows.
        const FileLock fileLock(kept_);
        if (kept_ >= 0) load();
        const auto now = now_();
        auto found = windows_.find(uid);
        // A window that has run its full length is closed. Its suppressed count is carried out to
        // be reported before this line, and a new window opens from now.
        if (found != windows_.end() && now - found->second.start >= window_) {
            suppressed = found->second.suppressed;
            windows_.erase(found);
            found = windows_.end();
        }
        if (found == windows_.end()) {
            // At the limit, only ended windows with nothing suppressed are dropped, so no count
            // still owed is lost; if none qualifies, the map grows.
            if (windows_.size() >= keptWindows)
                std::erase_if(windows_, [&](const auto& entry) {
                    return now - entry.second.start >= window_ && entry.second.suppressed == 0;
                });
            found = windows_.emplace(uid, Window{.start = now}).first;
        }
        const bool over = found->second.lines >= perWindow_;
        ++(over ? found->second.suppressed : found->second.lines);
        if (kept_ >= 0) save();
        if (over) return;
    }
    reportSuppressed(uid, suppressed);
    log_.report(level, message);
}

void PeerLog::reportSuppressed() {
    std::vector<std::pair<uid_t, std::size_t>> counts;
    {
        std::scoped_lock lock(mutex_);
        const FileLock fileLock(kept_);
        if (kept_ >= 0) load();
        for (auto& [uid, window] : windows_) {
            if (window.suppressed > 0) counts.emplace_back(uid, window.suppressed);
            // Counts are cleared as they are collected, so each suppressed line is reported once,
            // even by another process reading the file later.
            window.suppressed = 0;
        }
        if (kept_ >= 0) save();
    }
    for (const auto& [uid, count] : counts)
        reportSuppressed(uid, count);
}

void PeerLog::reportSuppressed(uid_t uid, std::size_t count) {
    if (count == 0) return;
    log_.warning(std::to_string(count) +
                 (uid == lifecycleKey ? std::string(" more lifecycle lines")
                                      : " more lines from uid " + std::to_string(uid)) +
                 " suppressed");
}

}  // namespace varnel
