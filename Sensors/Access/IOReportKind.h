/*
 * Names the two IOReport sources and converts between a kind and its text. toString yields "cpu"
 * for cpu and "gpu" for any other value.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/RawText.h"

namespace varnel {

/// The two IOReport sources; selects a reader's channel groups.
enum class IOReportKind : std::uint8_t { cpu, gpu };

// Lists each enumerator once; parsing searches this array.
inline constexpr std::array<IOReportKind, 2> allIOReportKinds{IOReportKind::cpu, IOReportKind::gpu};

constexpr std::string_view toString(IOReportKind kind) noexcept {
    return kind == IOReportKind::cpu ? "cpu" : "gpu";
}

constexpr std::optional<IOReportKind> ioReportKindFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allIOReportKinds);
}

}  // namespace varnel
