#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

#include "Foundation/Clock.h"
#include "Foundation/Diagnostics.h"

namespace varnel {

/// The log lines a peer can cause (a refusal, a message that does not decode, a refused
/// request), limited per uid, so that no local user can grow root's log: at most `perWindow` lines
/// of one uid within `window` from its first line; the rest are counted, and the uid's first line
/// after the window is preceded by "<n> more lines from uid <uid> suppressed". Root's lines are
/// not limited: root can write the log itself. Any thread.
class PeerLog {
public:
    using Now = std::function<ContinuousInstant()>;

    explicit PeerLog(Diagnostics log, std::size_t perWindow = 10,
                     std::chrono::nanoseconds window = std::chrono::minutes(1), Now now = {});

    void report(uid_t uid, DiagnosticLevel level, std::string_view message);
    void info(uid_t uid, std::string_view message) { report(uid, DiagnosticLevel::info, message); }
    void warning(uid_t uid, std::string_view message) { report(uid, DiagnosticLevel::warning, message); }

    /// The log the lines go to.
    const Diagnostics& diagnostics() const noexcept { return log_; }

private:
    struct Window {
        ContinuousInstant start;
        std::size_t lines = 0;
        std::size_t suppressed = 0;
    };

    Diagnostics log_;
    std::size_t perWindow_;
    std::chrono::nanoseconds window_;
    Now now_;
    std::mutex mutex_;
    std::map<uid_t, Window> windows_;
};

}  // namespace varnel
