/*
 * Pulls the few figures the process reader needs from /proc/<pid>/stat, statm and io, and checks
 * /proc entry names for process ids. The text parsers read with the proctext scanners, and all
 * return nullopt rather than a partial result when a needed field is missing or malformed.
 */
#include "Platform/Linux/ProcessFileParsers.h"

#include "Platform/Linux/ProcText.h"

namespace varnel {

using namespace proctext;

std::optional<ProcessStatFields> parseProcessStat(std::string_view text) noexcept {
    const std::size_t close = text.rfind(')');
    // rfind takes the last ")", so a name such as "a) b" cannot shift the field count. Text with
    // no "(" before that ")", or with no ")" at all, is refused.
    if (close == std::string_view::npos || text.find('(') > close) return std::nullopt;
    std::string_view rest = text.substr(close + 1);
    // After the name: state (field 3), then fields 4 to 13, utime (14), stime (15), fields 16
    // to 21 and starttime (22). Some skipped fields may be negative, so they are taken as words.
    if (takeWord(rest).empty()) return std::nullopt;
    for (int field = 4; field <= 13; ++field) {
        if (takeWord(rest).empty()) return std::nullopt;
    }
    // Unlike the skipped fields, utime and stime must be unsigned numbers. For example, utime 120
    // and stime 30 give cpuTicks 150.
    const std::optional<std::uint64_t> utime = takeUnsigned(rest);
    const std::optional<std::uint64_t> stime = takeUnsigned(rest);
    if (!utime || !stime) return std::nullopt;
    for (int field = 16; field <= 21; ++field) {
        if (takeWord(rest).empty()) return std::nullopt;
    }
    const std::optional<std::uint64_t> start = takeUnsigned(rest);
    if (!start) return std::nullopt;
    return ProcessStatFields{.cpuTicks = *utime + *stime, .startTime = *start};
}

std::optional<std::uint64_t> parseStatmOwnPages(std::string_view text) noexcept {
    const std::optional<std::uint64_t> size = takeUnsigned(text);
    const std::optional<std::uint64_t> resident = takeUnsigned(text);
    const std::optional<std::uint64_t> shared = takeUnsigned(text);
    if (!size || !resident || !shared) return std::nullopt;
    // Resident 500 and shared 200 give 300 pages. Resident 100 and shared 150 give 0 instead of
    // wrapping around.
    return *resident > *shared ? *resident - *shared : 0;
}

std::optional<ProcessIOBytes> parseProcessIO(std::string_view text) noexcept {
    std::optional<std::uint64_t> read;
    std::optional<std::uint64_t> written;
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        if (consumePrefix(line, "read_bytes:")) {
            read = takeUnsigned(line);
        } else if (consumePrefix(line, "write_bytes:")) {
            written = takeUnsigned(line);
        }
    }
    if (!read || !written) return std::nullopt;
    return ProcessIOBytes{.read = *read, .written = *written};
}

std::optional<std::int32_t> parseProcessID(std::string_view name) noexcept {
    // A leading zero is refused, so "0" and "012" are not ids. The running check stops once the
    // value passes the int32 range, before it can overflow.
    if (name.empty() || name.front() < '1' || name.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0x7FFF'FFFF) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace varnel
