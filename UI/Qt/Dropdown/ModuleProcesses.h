#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include "Foundation/Observation.h"
#include "UI/Dropdown/ProcessListFigures.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

class BatteryViewModel;
class CPUViewModel;
class MemoryViewModel;
class ProcessListView;

/// A `ProcessListView` of a module's processes, given the newer reading on the next event-loop turn
/// after the model's list changes. Main thread.
class ModuleProcessList : public QWidget {
public:
    /// A one-column list.
    ModuleProcessList(std::function<const ProcessList&()> processes, std::int64_t limit,
                      ProcessListFigures::Value value, QWidget* parent = nullptr);
    ModuleProcessList(std::function<const ProcessList&()> processes, std::int64_t limit,
                      ProcessListFigures figures, QWidget* parent = nullptr);
    ~ModuleProcessList() override;

    ProcessListView* list() const noexcept { return list_; }
    /// Applies a pending change now.
    void refresh();

private:
    void schedule();

    std::function<const ProcessList&()> processes_;
    ProcessListView* list_ = nullptr;
    Observation observation_;
    bool pending_ = false;
};

/// The CPU model's processes, each with its share of one core.
class CPUProcesses final : public ModuleProcessList {
public:
    CPUProcesses(const CPUViewModel& model, std::int64_t limit, QWidget* parent = nullptr);
};

/// The memory model's processes, each with its memory in bytes.
class MemoryProcesses final : public ModuleProcessList {
public:
    MemoryProcesses(const MemoryViewModel& model, std::int64_t limit, QWidget* parent = nullptr);
};

/// The battery model's processes, each with its energy use.
class BatteryProcesses final : public ModuleProcessList {
public:
    BatteryProcesses(const BatteryViewModel& model, std::int64_t limit, QWidget* parent = nullptr);
};

}  // namespace varnel
