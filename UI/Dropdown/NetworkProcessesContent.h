#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Values/NetworkUnit.h"
#include "UI/Values/ProcessUsage.h"

namespace varnel {

class NetworkViewModel;

/// What the network dropdown's process list shows, worked out from the model's process rows on each
/// evaluation. Texts are localised and shown verbatim.
struct NetworkProcessesContent {
    /// Per-process traffic cannot be read here: a title and an explanation, no header, no rows.
    struct Unavailable {
        std::string title;
        std::string detail;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    /// No list has been read yet.
    struct NotReadYet {
        std::string text;
        friend bool operator==(const NotReadYet&, const NotReadYet&) = default;
    };
    struct Row {
        ProcessUsage process;
        std::string inRate;
        std::string outRate;
        friend bool operator==(const Row&, const Row&) = default;
    };
    /// The traffic no listed process accounts for.
    struct Other {
        std::string title;
        std::string tooltip;
        std::string inRate;
        std::string outRate;
        friend bool operator==(const Other&, const Other&) = default;
    };
    struct List {
        FigureColumns columns;
        bool showsHeader = false;
        std::vector<Row> rows;
        std::optional<Other> other;
        /// "No notable activity" when there is nothing to list, else none.
        std::optional<std::string> emptyText;
        friend bool operator==(const List&, const List&) = default;
    };

    std::variant<Unavailable, NotReadYet, List> value;
    friend bool operator==(const NetworkProcessesContent&, const NetworkProcessesContent&) = default;
};

/// The list for `model.processRows(limit)` with compact rate texts in `unit`; a missing upload rate
/// reads "—".
NetworkProcessesContent networkProcessesContent(const NetworkViewModel& model, std::int64_t limit,
                                                NetworkUnit unit);

}  // namespace varnel
