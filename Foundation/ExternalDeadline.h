#pragma once

#include <optional>
#include <span>

#include "Foundation/Clock.h"

namespace varnel {

/// A wake-up that a part of the application wants at a time of its own (a weather refresh, an
/// update check, a fan-control tick). The application combines such wishes with earliest() and
/// hands the result to the sampling engine, whose loop wakes for it alongside its own passes.
/// A plain value, copied freely between threads.
struct ExternalDeadline {
    /// When the wake-up is wanted.
    ContinuousInstant instant{};
    /// How much later the wake-up may come.
    Duration tolerance{};

    /// The earlier of two deadlines (the first on equal instants), with its tolerance cut so the
    /// wake-up stays within both deadlines' windows: max(0, min(chosen tolerance, other instant +
    /// other tolerance − chosen instant)). An absent deadline yields the other unchanged.
    static std::optional<ExternalDeadline> earliest(const std::optional<ExternalDeadline>& a,
                                                    const std::optional<ExternalDeadline>& b) noexcept;

    /// The first deadline with the smallest instant among the present entries, with its tolerance
    /// cut to max(0, min over every present entry e of e.instant + e.tolerance − chosen instant).
    /// Absent when no entry is present.
    static std::optional<ExternalDeadline> earliest(
        std::span<const std::optional<ExternalDeadline>> deadlines) noexcept;

    friend constexpr bool operator==(const ExternalDeadline&, const ExternalDeadline&) noexcept = default;
};

}  // namespace varnel
