/*
 * Routes diagnostic lines to a sink: a Diagnostics value shares one sink among its copies and
 * passes a line on only when the sink exists and the level reaches its minimum. The standard error
 * and descriptor sinks write each line through writeDiagnostic in a single write; the recorder
 * sink appends lines under its own mutex for later reading. DiagnosticRepeatFilter stands in front
 * of a Diagnostics and remembers each source's last message, so only a changed message goes on.
 */
#include "Foundation/Diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace varnel {

std::string_view toString(DiagnosticLevel level) noexcept {
    switch (level) {
        case DiagnosticLevel::debug:
            return "debug";
        case DiagnosticLevel::info:
            return "info";
        case DiagnosticLevel::warning:
            return "warning";
        case DiagnosticLevel::error:
            return "error";
    }
    // Reached only for a value outside the four enumerators, which then reads as the most serious
    // level.
    return "error";
}

bool writeDiagnostic(int fd, std::string_view message) noexcept {
    std::string line;
    try {
        // Nine bytes are the eight of "Varnel: " plus the line feed, so the appends below never
        // reallocate.
        line.reserve(message.size() + 9);
        line.append("Varnel: ").append(message).push_back('\n');
    } catch (...) {
        // An allocation failure must not escape this noexcept function, so the line is reported as
        // unwritten.
        return false;
    }
    ssize_t written = 0;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(line.size());
}

Diagnostics::Diagnostics() : Diagnostics(standardError()) {}

Diagnostics::Diagnostics(Sink sink, DiagnosticLevel minimum)
    : sink_(sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr), minimum_(minimum) {}

Diagnostics Diagnostics::standardError(DiagnosticLevel minimum) { return descriptor(STDERR_FILENO, minimum); }

Diagnostics Diagnostics::descriptor(int fd, DiagnosticLevel minimum) {
    // The lambda keeps only the number, so the descriptor must stay open while any copy exists.
    return Diagnostics([fd](DiagnosticLevel, std::string_view message) { writeDiagnostic(fd, message); },
                       minimum);
}

Diagnostics Diagnostics::discarding() { return Diagnostics(Sink{}); }

Diagnostics Diagnostics::withMinimum(DiagnosticLevel minimum) const {
    Diagnostics copy = *this;
    copy.minimum_ = minimum;
    return copy;
}

void Diagnostics::report(DiagnosticLevel level, std::string_view message) const {
    if (enables(level)) (*sink_)(level, message);
}

Diagnostics DiagnosticsRecorder::diagnostics(DiagnosticLevel minimum) {
    return Diagnostics(
        [this](DiagnosticLevel level, std::string_view message) {
            const std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(message)});
        },
        minimum);
}

std::vector<DiagnosticLine> DiagnosticsRecorder::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> DiagnosticsRecorder::messages() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> messages;
    messages.reserve(lines_.size());
    for (const DiagnosticLine& line : lines_)
        messages.push_back(line.message);
    return messages;
}

void DiagnosticsRecorder::clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

DiagnosticRepeatFilter::DiagnosticRepeatFilter(Diagnostics diagnostics)
    : diagnostics_(std::move(diagnostics)) {}

bool DiagnosticRepeatFilter::report(std::string_view source, DiagnosticLevel level,
                                    std::string_view message) {
    {
        const std::lock_guard lock(mutex_);
        auto found = last_.find(source);
        if (found == last_.end()) {
            last_.emplace(std::string(source), std::string(message));
        } else if (found->second == message) {
            return false;
        } else {
            found->second.assign(message);
        }
    }
    // This runs after the lock is released, so a slow sink never holds up other sources' reports;
    // the message was already stored even if its level is disabled.
    diagnostics_.report(level, message);
    return true;
}

void DiagnosticRepeatFilter::reset(std::string_view source) {
    const std::lock_guard lock(mutex_);
    if (auto found = last_.find(source); found != last_.end()) last_.erase(found);
}

}  // namespace varnel
