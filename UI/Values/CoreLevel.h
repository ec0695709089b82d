#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

/// One performance level (core cluster) of the processor. Identified by `id`.
struct CoreLevel {
    /// The level number as the system reports it.
    std::int64_t id = 0;
    /// The system's name for the level.
    std::optional<std::string> systemName{};

    /// The localised "Performance" or "Efficiency" when the system name is that word in any case;
    /// any other non-empty system name unchanged; "Level " and the id when the name is absent or
    /// empty (catalog key "Level %lld").
    std::string title() const;

    /// The title of the one level of a processor whose cores are all of one kind: its core count
    /// through the plural rules ("1 core", "8 cores"; catalog key "%lld cores").
    static std::string countTitle(std::int64_t cores);

    friend bool operator==(const CoreLevel&, const CoreLevel&) = default;
};

}  // namespace varnel
