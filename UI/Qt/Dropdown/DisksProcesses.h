#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "UI/Qt/Dropdown/ContentCard.h"
#include "UI/Values/ProcessUsage.h"

namespace varnel {

class DisksViewModel;

/// One process of the disks' list: who it is and its read and write rates as shown.
struct DisksProcessRow {
    ProcessUsage process;
    std::string read;
    std::string write;
    friend bool operator==(const DisksProcessRow&, const DisksProcessRow&) = default;
};

/// The disks dropdown's process list: the first `limit` processes of the model in the "Read" and
/// "Write" columns, each the compact byte rate ("—" for a missing write rate); "No data yet" before
/// the first list. Main thread.
class DisksProcesses final : public ContentCard<std::optional<std::vector<DisksProcessRow>>> {
public:
    using Row = DisksProcessRow;
    /// Per row: the process (its icon and name), the read and the write text; none before the first
    /// list.
    using Rows = std::optional<std::vector<Row>>;
    DisksProcesses(const DisksViewModel& model, std::int64_t limit, QWidget* parent = nullptr);
    static Rows rows(const DisksViewModel& model, std::int64_t limit);
    static QWidget* build(const Rows& rows);
};

}  // namespace varnel
