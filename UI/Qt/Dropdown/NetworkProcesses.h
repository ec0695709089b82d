#pragma once

#include "UI/Dropdown/NetworkProcessesContent.h"
#include "UI/Qt/Dropdown/ContentCard.h"

namespace varnel {

/// The network dropdown's process list: the two-line explanation where per-process traffic cannot be
/// read, "No data yet" before the first list, else the column header (unless there is nothing to list),
/// a row per process (icon place, name, download and upload) and the other-traffic row, or "No
/// notable activity". Main thread.
class NetworkProcesses final : public ContentCard<NetworkProcessesContent> {
public:
    NetworkProcesses(const NetworkViewModel& model, std::int64_t limit, NetworkUnit unit,
                     QWidget* parent = nullptr);
    static QWidget* build(const NetworkProcessesContent& content);
};

}  // namespace varnel
