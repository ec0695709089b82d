// libFuzzer entry for the day-file decoder. The input is the whole file; the day it is decoded
// for is the one its header names (so most inputs reach the column table and the records), or,
// when the first byte is odd, the day after it (so the day check is exercised too). Whatever the
// bytes, the decoder must stay inside them (the sanitizers check every access), and what it
// accepts must keep the format's promises: 1 to 256 distinct valid columns, records of the day
// only, each minute once and a multiple of 15, one span per column, every span valid for its
// unit; and encoding the result again must decode to exactly the same value.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "Core/DiskHistory/DiskHistoryFormat.h"

namespace F = varnel::DiskHistoryFormat;

namespace {

std::int64_t namedDay(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12) return 0;
    return static_cast<std::int64_t>(bytes[8]) | static_cast<std::int64_t>(bytes[9]) << 8 |
           static_cast<std::int64_t>(bytes[10]) << 16 | static_cast<std::int64_t>(bytes[11]) << 24;
}

[[noreturn]] void broken() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::int64_t day = namedDay(bytes) + (size > 0 && (data[0] & 1) ? 1 : 0);
    const auto decoded = F::decode(bytes, day);
    if (!decoded) return 0;

    if (size > F::largestFileBytes || decoded->day != day) broken();
    const auto& columns = decoded->columns;
    if (columns.empty() || columns.size() > F::maximumColumns) broken();
    std::unordered_set<varnel::HistorySeriesID> ids;
    for (const F::Column& column : columns) {
        if (!varnel::HistorySeriesID::isValid(column.id.rawValue()) || !ids.insert(column.id).second)
            broken();
    }
    std::unordered_set<std::uint32_t> minutes;
    for (const F::Record& record : decoded->records) {
        const std::int64_t minute = record.minute;
        if (minute < day * 1440 || minute >= (day + 1) * 1440 || minute % 15 != 0) broken();
        if (!minutes.insert(record.minute).second || record.spans.size() != columns.size()) broken();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto& span = record.spans[i];
            if (span && F::validatedSpan(span->mean, span->maximum, span->minimum, columns[i].unit) != span)
                broken();
        }
    }
    if (decoded->records.size() > 96) broken();

    // The accepted value written again reads back unchanged: values came from 32-bit floats, so
    // narrowing them once more is exact.
    std::vector<std::uint8_t> again = F::encodeHeader(day, columns);
    for (const F::Record& record : decoded->records)
        F::encodeRecord(record.minute, record.spans, again);
    if (F::decode(again, day) != decoded) broken();
    return 0;
}
