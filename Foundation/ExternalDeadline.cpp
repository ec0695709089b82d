#include "Foundation/ExternalDeadline.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace varnel {

namespace {

/// How far past `chosen`'s instant the window of `other` ends: other's instant + other's
/// tolerance − chosen's instant. Saturates instead of overflowing, so a "whenever you like"
/// tolerance of Duration::max() cannot wrap into a negative window.
Duration windowEndAfter(const ExternalDeadline& other, const ExternalDeadline& chosen) noexcept {
    using Limits = std::numeric_limits<std::int64_t>;
    std::int64_t gap = 0;
    if (__builtin_sub_overflow(other.instant.time_since_epoch().count(),
                               chosen.instant.time_since_epoch().count(), &gap)) {
        gap = Limits::max();  // other is the later one, so only a positive overflow can occur
    }
    std::int64_t end = 0;
    if (__builtin_add_overflow(gap, other.tolerance.count(), &end)) {
        end = other.tolerance.count() > 0 ? Limits::max() : Limits::min();
    }
    return Duration(end);
}

ExternalDeadline clipped(ExternalDeadline chosen, Duration windowEnd) noexcept {
    chosen.tolerance = std::max(Duration::zero(), std::min(chosen.tolerance, windowEnd));
    return chosen;
}

}  // namespace

std::optional<ExternalDeadline> ExternalDeadline::earliest(
    const std::optional<ExternalDeadline>& a, const std::optional<ExternalDeadline>& b) noexcept {
    if (!a) return b;
    if (!b) return a;
    const bool bFirst = b->instant < a->instant;
    const ExternalDeadline& chosen = bFirst ? *b : *a;
    const ExternalDeadline& other = bFirst ? *a : *b;
    return clipped(chosen, windowEndAfter(other, chosen));
}

std::optional<ExternalDeadline> ExternalDeadline::earliest(
    std::span<const std::optional<ExternalDeadline>> deadlines) noexcept {
    const std::optional<ExternalDeadline>* chosen = nullptr;
    for (const auto& deadline : deadlines) {
        if (deadline && (!chosen || deadline->instant < (*chosen)->instant)) chosen = &deadline;
    }
    if (!chosen) return std::nullopt;
    Duration windowEnd = Duration::max();
    for (const auto& deadline : deadlines) {
        if (deadline) windowEnd = std::min(windowEnd, windowEndAfter(*deadline, **chosen));
    }
    return clipped(**chosen, windowEnd);
}

}  // namespace varnel
