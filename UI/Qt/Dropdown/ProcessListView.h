#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>
#include "UI/Dropdown/ProcessListFigures.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

class DropdownText;
class FigureColumnsHeader;
class ProcessRow;

/// A module's list of top processes: the figure-columns header (two columns, at least one process),
/// the first `limit` rows in the order given (icon 16 by 16, name, a flexible space of at least 6
/// points, then one value in `VNFont.value` at least 58 points wide or the two column values), 4
/// points apart, and the placeholder "No data yet" / "No notable activity". Rows are keyed by pid: a
/// process that stays in the list keeps its row widget across `setProcesses`. Whatever the reading
/// (none yet, fewer processes than `limit`), the list keeps the room of `limit` rows (and the
/// header), empty below what it shows, so that an open dropdown keeps its size when the rows come and
/// go. Main thread.
class ProcessListView final : public QWidget {
public:
    /// A one-column list.
    ProcessListView(ProcessList processes, int limit, ProcessListFigures::Value value,
                    QWidget* parent = nullptr);
    ProcessListView(ProcessList processes, int limit, ProcessListFigures figures, QWidget* parent = nullptr);
    ~ProcessListView() override;

    /// Shows a newer reading (once per sample).
    void setProcesses(ProcessList processes);
    void setLimit(int limit);
    const ProcessList& processes() const noexcept { return processes_; }
    int limit() const noexcept { return limit_; }

    /// The row widgets shown now, in order.
    std::vector<QWidget*> rows() const;
    /// The row of `pid`, when shown.
    QWidget* rowOf(std::int32_t pid) const;
    /// The header, when shown.
    FigureColumnsHeader* header() const noexcept;
    /// The placeholder, when shown.
    DropdownText* placeholder() const noexcept;

private:
    void rebuild();

    ProcessList processes_;
    int limit_ = 0;
    ProcessListFigures figures_;
    FigureColumnsHeader* header_ = nullptr;
    DropdownText* placeholder_ = nullptr;
    // Below what is shown: the rest of the room of `limit` rows.
    QWidget* reserve_ = nullptr;
    std::map<std::int32_t, ProcessRow*> rows_;
    std::vector<ProcessRow*> order_;
};

}  // namespace varnel
