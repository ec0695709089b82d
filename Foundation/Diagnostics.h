#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// How much a diagnostic line matters. Lines below a `Diagnostics`' minimum level are dropped
/// before they reach its sink.
enum class DiagnosticLevel {
    debug,    ///< traces a run asked for (click logs, flush lines of a measurement run)
    info,     ///< a state the program settled in ("no display: running offscreen")
    warning,  ///< something did not work and the program goes on without it
    error,    ///< something the program needed failed
};

/// "debug", "info", "warning", "error".
std::string_view toString(DiagnosticLevel level) noexcept;

/// Writes the line "Varnel: " + `message` + "\n" to the descriptor `fd` in one write(2), so lines
/// shorter than PIPE_BUF never interleave with other writers. A write interrupted by a signal
/// before it wrote anything is retried; a short or failed write is not (a second write could split
/// the line), and nothing else can be done about it: returns whether the whole line was written.
/// Any thread; allocates once.
bool writeDiagnostic(int fd, std::string_view message) noexcept;

/// Where the application's diagnostic lines go: one line per call, the message without the
/// "Varnel: " prefix and without a line feed (the sink adds what its medium needs).
///
/// A small value, cheap to copy: copies share the sink. A default-constructed `Diagnostics` writes
/// to standard error (`writeDiagnostic`) from level `info` on; the level chooses which lines are
/// written, the line itself is "Varnel: " + message at every level. Any thread may report, as long as the
/// sink allows it (the standard error and recorder sinks do).
///
///     Diagnostics diagnostics;                       // standard error
///     diagnostics.warning("settings could not be saved: " + reason);
///     if (diagnostics.enables(DiagnosticLevel::debug)) diagnostics.debug(describe(event));
class Diagnostics {
public:
    /// Receives each line that passes the minimum level.
    using Sink = std::function<void(DiagnosticLevel, std::string_view message)>;

    /// Standard error from level `info` on.
    Diagnostics();
    /// `sink` (none: every line is dropped) from `minimum` on.
    explicit Diagnostics(Sink sink, DiagnosticLevel minimum = DiagnosticLevel::info);

    /// Standard error from `minimum` on.
    static Diagnostics standardError(DiagnosticLevel minimum = DiagnosticLevel::info);
    /// The descriptor `fd` (which outlives every copy) from `minimum` on, through `writeDiagnostic`.
    static Diagnostics descriptor(int fd, DiagnosticLevel minimum = DiagnosticLevel::info);
    /// Drops every line.
    static Diagnostics discarding();

    /// The same sink from `minimum` on.
    Diagnostics withMinimum(DiagnosticLevel minimum) const;
    DiagnosticLevel minimum() const noexcept { return minimum_; }

    /// Whether a line of `level` would reach the sink: check it before building a costly message.
    bool enables(DiagnosticLevel level) const noexcept { return sink_ && level >= minimum_; }

    /// Hands `message` to the sink when `level` is enabled.
    void report(DiagnosticLevel level, std::string_view message) const;
    void debug(std::string_view message) const { report(DiagnosticLevel::debug, message); }
    void info(std::string_view message) const { report(DiagnosticLevel::info, message); }
    void warning(std::string_view message) const { report(DiagnosticLevel::warning, message); }
    void error(std::string_view message) const { report(DiagnosticLevel::error, message); }

private:
    std::shared_ptr<const Sink> sink_;
    DiagnosticLevel minimum_ = DiagnosticLevel::info;
};

/// One line a `DiagnosticsRecorder` kept.
struct DiagnosticLine {
    DiagnosticLevel level = DiagnosticLevel::info;
    std::string message;  ///< without the "Varnel: " prefix

    friend bool operator==(const DiagnosticLine&, const DiagnosticLine&) = default;
};

/// A sink that keeps its lines, for tests: hand `diagnostics()` to the code under test and read
/// `messages()` or `lines()` afterwards. The recorder outlives every `Diagnostics` it gave out.
/// Thread-safe.
class DiagnosticsRecorder {
public:
    DiagnosticsRecorder() = default;
    DiagnosticsRecorder(const DiagnosticsRecorder&) = delete;
    DiagnosticsRecorder& operator=(const DiagnosticsRecorder&) = delete;

    /// A `Diagnostics` writing here, from `minimum` on (every level by default).
    Diagnostics diagnostics(DiagnosticLevel minimum = DiagnosticLevel::debug);

    /// Every line kept so far, in the order reported.
    std::vector<DiagnosticLine> lines() const;
    /// Their messages.
    std::vector<std::string> messages() const;
    /// Forgets every line kept so far.
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<DiagnosticLine> lines_;
};

/// Logs only what changed: one line per change of a source's state, never one per sample or per
/// attempt. Each source (a name the caller chooses: "login session", a file path…) remembers the
/// last message it reported; the same message again is dropped until the source reports another
/// one or is `reset`. Thread-safe.
class DiagnosticRepeatFilter {
public:
    explicit DiagnosticRepeatFilter(Diagnostics diagnostics = {});

    /// Reports `message` for `source` unless it equals the last message reported for it; answers
    /// whether it was reported. A line its `Diagnostics` drops for its level still counts as said.
    bool report(std::string_view source, DiagnosticLevel level, std::string_view message);
    /// The source's next message is reported whatever it is (its state went back to normal).
    void reset(std::string_view source);

    const Diagnostics& diagnostics() const noexcept { return diagnostics_; }

private:
    Diagnostics diagnostics_;
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> last_;
};

}  // namespace varnel
