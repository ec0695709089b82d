#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <variant>
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

/// What the network dropdown's process list is built from: the first rows of the held process
/// list plus the traffic that no listed process accounts for, or why there are no rows. Compared
/// by value.
class NetworkProcessRows {
public:
    /// Below this many bytes per second, unattributed traffic is not worth a row of its own.
    static constexpr double negligibleRate = 1000;
    /// Below this share of the total traffic, likewise.
    static constexpr double negligibleShare = 0.05;

    /// A receive and a send rate, in bytes per second.
    struct Traffic {
        double inRate = 0;
        double outRate = 0;
        double total() const noexcept { return inRate + outRate; }
        friend bool operator==(const Traffic&, const Traffic&) = default;
    };

    /// The first rows of the held list, and the unattributed traffic when it is worth a row. The
    /// rows are a view of the model's own list, shared, never copied: they stay valid as long as
    /// this value lives, whatever the model stores later.
    struct Rows {
        ProcessList list{};
        std::size_t count = 0;  ///< how many of `list`'s first rows are shown (at most its size)
        std::optional<Traffic> other{};

        std::span<const ProcessUsage> rows() const noexcept {
            if (list == nullptr) return {};
            return std::span<const ProcessUsage>(*list).first(count < list->size() ? count : list->size());
        }
        /// Equal when the shown rows are equal row by row and the other traffic is equal.
        friend bool operator==(const Rows& a, const Rows& b) noexcept;
    };
    /// Per-process network statistics cannot be read on this machine.
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    /// No process list is held yet.
    struct NotReadYet {
        friend bool operator==(const NotReadYet&, const NotReadYet&) = default;
    };
    using Case = std::variant<Rows, Unavailable, NotReadYet>;

    NetworkProcessRows(Rows value) : case_(std::move(value)) {}
    NetworkProcessRows(Unavailable value) : case_(value) {}
    NetworkProcessRows(NotReadYet value) : case_(value) {}

    const Case& value() const noexcept { return case_; }
    /// The rows case, or nullptr.
    const Rows* rows() const noexcept { return std::get_if<Rows>(&case_); }

    /// The traffic that the attributed rates leave over, or none when it is not worth a row:
    /// - none when any of the four rates is none, infinite or not a number;
    /// - each direction's unattributed rate is its total minus its attributed rate, 0 when that
    ///   is negative;
    /// - their sum must be at least `negligibleRate` and at least `negligibleShare` times the
    ///   total traffic (`totalIn` + `totalOut`, each counted as 0 when negative); a sum exactly at
    ///   a bound qualifies.
    static std::optional<Traffic> otherTraffic(std::optional<double> totalIn, std::optional<double> totalOut,
                                               std::optional<double> attributedIn,
                                               std::optional<double> attributedOut) noexcept;

    friend bool operator==(const NetworkProcessRows&, const NetworkProcessRows&) = default;

private:
    Case case_;
};

}  // namespace varnel
