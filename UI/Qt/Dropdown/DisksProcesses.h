#pragma once

#include <cstdint>
#include "UI/Qt/Dropdown/ModuleProcesses.h"

namespace varnel {

class DisksViewModel;

/// The disks dropdown's process list: the first `limit` processes of the model in the "Read" and
/// "Write" columns, each the compact byte rate ("—" for a missing write rate). Before the first list
/// it keeps the room of the rows to come, as every module's process list does, so the dropdown opens
/// at the size it keeps when they arrive. Main thread.
class DisksProcesses final : public ModuleProcessList {
public:
    DisksProcesses(const DisksViewModel& model, std::int64_t limit, QWidget* parent = nullptr);
};

}  // namespace varnel
