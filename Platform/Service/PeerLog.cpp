#include "Platform/Service/PeerLog.h"

#include <string>

namespace varnel {
namespace {

// Uids are few on any machine; past this many windows the ones that ended are forgotten.
constexpr std::size_t keptWindows = 256;

}  // namespace

PeerLog::PeerLog(Diagnostics log, std::size_t perWindow, std::chrono::nanoseconds window, Now now)
    : log_(std::move(log)),
      perWindow_(perWindow),
      window_(window),
      now_(now ? std::move(now) : Now([] { return ContinuousClock::now(); })) {}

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
        const auto now = now_();
        auto found = windows_.find(uid);
        if (found != windows_.end() && now - found->second.start >= window_) {
            suppressed = found->second.suppressed;
            windows_.erase(found);
            found = windows_.end();
        }
        if (found == windows_.end()) {
            if (windows_.size() >= keptWindows)
                std::erase_if(windows_, [&](const auto& entry) {
                    return now - entry.second.start >= window_ && entry.second.suppressed == 0;
                });
            found = windows_.emplace(uid, Window{.start = now}).first;
        }
        if (found->second.lines >= perWindow_) {
            ++found->second.suppressed;
            return;
        }
        ++found->second.lines;
    }
    if (suppressed > 0)
        log_.warning(std::to_string(suppressed) + " more lines from uid " + std::to_string(uid) +
                     " suppressed");
    log_.report(level, message);
}

}  // namespace varnel
