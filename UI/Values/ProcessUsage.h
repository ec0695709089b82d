#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// One row of a process list. Identified by `pid`.
struct ProcessUsage {
    std::int32_t pid = 0;
    /// The process name as the system gives it: untrusted text.
    std::string name{};
    /// The desktop entry of the process's application (its file name without ".desktop"), for its
    /// icon.
    std::optional<std::string> desktopFileID{};
    /// The row's figure, as the module's list defines it (a receive rate, a power in milliwatts …).
    double value = 0;
    /// A second figure where the list has one (a send rate, a write rate).
    std::optional<double> secondaryValue{};
    /// How many processes the row stands for; 1 for a single process.
    std::int64_t groupCount = 1;

    std::int32_t id() const noexcept { return pid; }

    /// The name made safe to show on one line: each control character (general category Cc),
    /// line or paragraph separator, and each bidirectional embedding, override or isolate
    /// (U+202A–U+202E, U+2066–U+2069, which would reorder the row's text) becomes a space; every
    /// other character, and every byte that is not valid UTF-8, is kept.
    std::string displayName() const;

    /// "(n)" for a row standing for n ≥ 2 processes, else none. Not localised.
    std::optional<std::string> groupLabel() const;

    friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

/// `name` as `ProcessUsage::displayName` shows it.
std::string displayName(std::string_view name);

}  // namespace varnel
