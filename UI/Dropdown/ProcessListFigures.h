#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Values/ProcessUsage.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

/// What each row of a process list shows after the name: one right-aligned text, or two texts in
/// figure columns.
struct ProcessListFigures {
    using Value = std::function<std::string(const ProcessUsage&)>;
    using Values = std::function<std::pair<std::string, std::string>(const ProcessUsage&)>;

    struct One {
        Value value;
    };
    struct Two {
        FigureColumns columns;
        Values values;
    };
    std::variant<One, Two> figures;

    static ProcessListFigures one(Value value) { return {One{std::move(value)}}; }
    static ProcessListFigures two(FigureColumns columns, Values values) {
        return {Two{std::move(columns), std::move(values)}};
    }

    /// The columns of a two-column list; none for one column.
    const FigureColumns* columns() const noexcept;
};

/// What a process list shows of `processes` (none: no reading yet), at most `limit` rows.
struct ProcessListContent {
    /// Whether the figure-columns header shows: two columns and at least one process.
    static bool showsHeader(const ProcessList& processes, const ProcessListFigures& figures) noexcept;
    /// The first `limit` rows in the order given (none when there is no list; a negative limit is 0).
    static std::span<const ProcessUsage> rows(const ProcessList& processes, int limit) noexcept;
    /// "No data yet" without a list, "No notable activity" for an empty one, else none. Localised.
    static std::optional<std::string> placeholder(const ProcessList& processes);
    /// The spoken label of a row's group count: the localised "%lld processes" with `count`.
    static std::string groupCountLabel(std::int64_t count);
};

}  // namespace varnel
