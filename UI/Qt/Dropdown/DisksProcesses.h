#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "UI/Qt/Dropdown/ContentCard.h"
#include "UI/Values/ProcessUsage.h"

namespace varnel {

class DisksViewModel;

/// The disks dropdown's process list: the first `limit` processes of the model in the "Read" and
/// "Write" columns, each the compact byte rate ("—" for a missing write rate); "No data yet" before
/// the first list. Main thread.
class DisksProcesses final
    : public ContentCard<
          std::optional<std::vector<std::pair<std::string, std::pair<std::string, std::string>>>>> {
public:
    /// Per row: the name, the read and the write text; none before the first list.
    using Rows = std::optional<std::vector<std::pair<std::string, std::pair<std::string, std::string>>>>;
    DisksProcesses(const DisksViewModel& model, std::int64_t limit, QWidget* parent = nullptr);
    static Rows rows(const DisksViewModel& model, std::int64_t limit);
    static QWidget* build(const Rows& rows);
};

}  // namespace varnel
