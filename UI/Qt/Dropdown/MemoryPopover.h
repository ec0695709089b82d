#pragma once

#include <QWidget>
#include "UI/Dropdown/SettingBinding.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/RefreshSchedule.h"

namespace varnel {

class MemoryViewModel;
struct MemorySummaryContent;
struct MemoryBreakdownContent;
class CardRing;
class CompositionBarView;
class DropdownText;
class HeroSlot;
class MetricRowsBox;
class PopoverContainer;
class ProcessesCard;
class MemoryHistoryCard;
class MemoryProcesses;

/// The memory summary card: the share in use, used of total, and the pressure ring.
class MemorySummaryCard final : public QWidget {
public:
    explicit MemorySummaryCard(const MemoryViewModel& model, QWidget* parent = nullptr);
    void refresh();
    /// Shows `content`, worked out from the model by the caller.
    void setContent(const MemorySummaryContent& content);
    HeroSlot* hero() const noexcept { return hero_; }
    DropdownText* detail() const noexcept { return detail_; }
    CardRing* ring() const noexcept { return ring_; }

private:
    const MemoryViewModel& model_;
    HeroSlot* hero_ = nullptr;
    DropdownText* detail_ = nullptr;
    CardRing* ring_ = nullptr;
};

/// The memory breakdown card: the composition bar and a grid of three rows of two figures.
class MemoryBreakdownCard final : public QWidget {
public:
    explicit MemoryBreakdownCard(const MemoryViewModel& model, QWidget* parent = nullptr);
    void refresh();
    /// Shows `content`, worked out from the model by the caller.
    void setContent(MemoryBreakdownContent content);
    CompositionBarView* bar() const noexcept { return bar_; }
    /// The grid's left and right columns.
    MetricRowsBox* left() const noexcept { return left_; }
    MetricRowsBox* right() const noexcept { return right_; }

private:
    const MemoryViewModel& model_;
    CompositionBarView* bar_ = nullptr;
    MetricRowsBox* left_ = nullptr;
    MetricRowsBox* right_ = nullptr;
};

/// The memory module's dropdown content in the container of kind `memory`.
class MemoryPopover final : public QWidget {
public:
    MemoryPopover(MemoryViewModel& model, std::int64_t processCount, SettingBinding showsProcesses,
                  ViewEnvironment environment, QWidget* parent = nullptr);
    ~MemoryPopover() override;
    /// Brings every card up to the model now (also run on the next event-loop turn after a change
    /// of what it read).
    void refresh();
    PopoverContainer* container() const noexcept { return container_; }
    MemoryHistoryCard* history() const noexcept { return history_; }
    ProcessesCard* processes() const noexcept { return processes_; }
    /// The list inside the processes card.
    MemoryProcesses* processList() const noexcept { return processList_; }
    MemorySummaryCard* summary() const noexcept { return summary_; }
    MemoryBreakdownCard* breakdown() const noexcept { return breakdown_; }

private:
    MemoryViewModel& model_;
    SettingBinding showsProcesses_;
    PopoverContainer* container_ = nullptr;
    MemorySummaryCard* summary_ = nullptr;
    MemoryBreakdownCard* breakdown_ = nullptr;
    MemoryHistoryCard* history_ = nullptr;
    ProcessesCard* processes_ = nullptr;
    MemoryProcesses* processList_ = nullptr;
    RefreshSchedule schedule_{this, [this] { refresh(); }};
};

}  // namespace varnel
