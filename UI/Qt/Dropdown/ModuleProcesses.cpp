/*
 * Shows a module's process list through a `ProcessListView` and re-reads it whenever an
 * observation of the list fires. Changes are merged so the view is refreshed at most once per
 * event-loop turn. The CPU, memory and battery subclasses each pass an accessor of their model's
 * list and a formatter for each row's figure.
 */
#include "UI/Qt/Dropdown/ModuleProcesses.h"

#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include "UI/Dropdown/BatteryCardsContent.h"
#include "UI/Dropdown/MemoryCardsContent.h"
#include "UI/Qt/Dropdown/ProcessListView.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {

namespace {

/// The setting is not range-checked: a negative count lists nothing, a huge one everything.
int rowLimit(std::int64_t limit) {
    // For example, a limit of -3 gives 0 rows, and 5 000 000 000 gives `INT_MAX`.
    return static_cast<int>(std::clamp<std::int64_t>(limit, 0, std::numeric_limits<int>::max()));
}

}  // namespace

ModuleProcessList::ModuleProcessList(std::function<const ProcessList&()> processes, std::int64_t limit,
                                     ProcessListFigures::Value value, QWidget* parent)
    : ModuleProcessList(std::move(processes), limit, ProcessListFigures::one(std::move(value)), parent) {}

ModuleProcessList::ModuleProcessList(std::function<const ProcessList&()> processes, std::int64_t limit,
                                     ProcessListFigures figures, QWidget* parent)
    : QWidget(parent), processes_(std::move(processes)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The first closure reads the list so the observation tracks it; the second queues a refresh.
    observation_ = Observation::rearming([this] { (void)processes_(); }, [this] { schedule(); });
    list_ = new ProcessListView(processes_(), rowLimit(limit), std::move(figures));
    layout->addWidget(list_);
}

// Cancelling keeps a later change of the list from scheduling work on this widget once it is being
// destroyed.
ModuleProcessList::~ModuleProcessList() { observation_.cancel(); }

void ModuleProcessList::schedule() {
    // Further changes before the timer fires are merged into the one queued refresh.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct `refresh` before the timer fires clears `pending_`, making this call a no-op.
        if (pending_) refresh();
    });
}

void ModuleProcessList::refresh() {
    pending_ = false;
    list_->setProcesses(processes_());
}

// CPU rows show their value as a per-core percentage.
CPUProcesses::CPUProcesses(const CPUViewModel& model, std::int64_t limit, QWidget* parent)
    : ModuleProcessList([&model]() -> const ProcessList& { return model.processes(); }, limit,
                        [](const ProcessUsage& row) { return VNFormat::corePercent(row.value); }, parent) {}

MemoryProcesses::MemoryProcesses(const MemoryViewModel& model, std::int64_t limit, QWidget* parent)
    : ModuleProcessList([&model]() -> const ProcessList& { return model.processes(); }, limit,
                        [](const ProcessUsage& row) { return memoryText(row.value); }, parent) {}

BatteryProcesses::BatteryProcesses(const BatteryViewModel& model, std::int64_t limit, QWidget* parent)
    : ModuleProcessList([&model]() -> const ProcessList& { return model.processes(); }, limit,
                        [](const ProcessUsage& row) { return batteryProcessText(row.value); }, parent) {}

}  // namespace varnel
