#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// Parsers of the per-process files under /proc/<pid>/. Free functions over text: no I/O, no
/// allocation, no exceptions.
namespace varnel {

/// What the process reader takes from /proc/<pid>/stat.
struct ProcessStatFields {
    std::uint64_t cpuTicks = 0;   ///< utime + stime (fields 14 and 15), in USER_HZ ticks
    std::uint64_t startTime = 0;  ///< starttime (field 22), in USER_HZ ticks since boot

    friend bool operator==(const ProcessStatFields&, const ProcessStatFields&) = default;
};

/// The fields of one /proc/<pid>/stat line. The name (field 2) stands in parentheses and may
/// itself hold spaces, parentheses and newlines, so the fields are counted from the last ")".
std::optional<ProcessStatFields> parseProcessStat(std::string_view text) noexcept;

/// The pages of /proc/<pid>/statm that are the process's own: resident minus shared (its second
/// and third fields), 0 when shared exceeds resident.
std::optional<std::uint64_t> parseStatmOwnPages(std::string_view text) noexcept;

/// The storage traffic of /proc/<pid>/io.
struct ProcessIOBytes {
    std::uint64_t read = 0;     ///< read_bytes
    std::uint64_t written = 0;  ///< write_bytes

    friend bool operator==(const ProcessIOBytes&, const ProcessIOBytes&) = default;
};

/// read_bytes and write_bytes of /proc/<pid>/io; nullopt when either is missing.
std::optional<ProcessIOBytes> parseProcessIO(std::string_view text) noexcept;

/// The process id that a /proc entry name stands for: a positive decimal number fitting 32 bits
/// and nothing else.
std::optional<std::int32_t> parseProcessID(std::string_view name) noexcept;

}  // namespace varnel
