#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "Foundation/Clock.h"
#include "Foundation/Diagnostics.h"

namespace varnel {

/// The log lines a peer can cause (a refusal, a message that does not decode, a refused
/// request), limited per uid, so that no local user can grow root's log: at most `perWindow` lines
/// of one uid within `window` from its first line; the rest are counted, and the uid's first line
/// after the window is preceded by "<n> more lines from uid <uid> suppressed". Root's lines are
/// not limited: root can write the log itself. Any thread.
///
/// A service's own lines of its runs ("started", "leaving", a restore that held) come with every
/// start its socket gets, so any user can cause them by connecting: they share one more window of
/// the same size, preceded after it by "<n> more lifecycle lines suppressed". A line that reports a
/// fault never goes through it.
class PeerLog {
public:
    using Now = std::function<ContinuousInstant()>;

    explicit PeerLog(Diagnostics log, std::size_t perWindow = 10,
                     std::chrono::nanoseconds window = std::chrono::minutes(1), Now now = {});
    ~PeerLog();
    PeerLog(const PeerLog&) = delete;
    PeerLog& operator=(const PeerLog&) = delete;

    /// Keeps the windows in the file at `path` (openRootOnlyFile) from now on, so that they outlive
    /// the process: the next process of the same service goes on with them, its lines and its
    /// count of suppressed ones. The file is read and written under an flock at each line; its
    /// times are the continuous clock's, which every process shares. When the file cannot be used
    /// the windows stay in memory, and the error says why.
    std::expected<void, std::string> keepIn(const std::string& path);

    void report(uid_t uid, DiagnosticLevel level, std::string_view message);
    void info(uid_t uid, std::string_view message) { report(uid, DiagnosticLevel::info, message); }
    void warning(uid_t uid, std::string_view message) { report(uid, DiagnosticLevel::warning, message); }
    /// A line of the service's runs, limited with the other runs' of the service.
    void lifecycle(DiagnosticLevel level, std::string_view message) { report(lifecycleKey, level, message); }

    /// Writes the count of every window's suppressed lines now, for a log whose windows end with
    /// it (one not kept in a file): otherwise the count would never be written.
    void reportSuppressed();

    /// The log the lines go to.
    const Diagnostics& diagnostics() const noexcept { return log_; }

private:
    // The window of the runs' lines, kept beside the uids': no user has this uid, the system's
    // "no uid".
    static constexpr uid_t lifecycleKey = static_cast<uid_t>(-1);

    struct Window {
        ContinuousInstant start;
        std::size_t lines = 0;
        std::size_t suppressed = 0;
    };

    void load();
    void save() const;
    void reportSuppressed(uid_t uid, std::size_t count);

    Diagnostics log_;
    std::size_t perWindow_;
    std::chrono::nanoseconds window_;
    Now now_;
    std::mutex mutex_;
    std::map<uid_t, Window> windows_;
    // The file the windows are kept in, or -1.
    int kept_ = -1;
};

}  // namespace varnel
