#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include "UI/Dropdown/SettingBinding.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/RefreshSchedule.h"

namespace varnel {

class CPUViewModel;
struct CPUCoresContent;
struct CPUPerformanceContent;
struct CPUSummaryContent;
struct GPUCardContent;
class GPUViewModel;
class CardRing;
class CoreColumnsView;
class DropdownText;
class WrappedNote;
class HeroSlot;
class MetricRowsBox;
class SymbolTextButton;
class PopoverContainer;
class ProcessesCard;
class CPUHistoryCard;
class CPUProcesses;
class Card;

/// The frequency and power rows under the CPU summary: a divider, then the rows with their header
/// and "Hide" button, or the "Show Frequency and Power" button and its note, or on a machine without
/// energy counters the line that says why neither is offered; nothing without performance figures. The switch
/// lives in the module settings, reached through `isShown`.
class CPUPerformanceRows final : public QWidget {
public:
    CPUPerformanceRows(const CPUViewModel& model, SettingBinding isShown, QWidget* parent = nullptr);
    void refresh();
    /// Shows `content`, worked out from the model and the switch by the caller.
    void setContent(const std::optional<CPUPerformanceContent>& content);
    MetricRowsBox* rows() const noexcept { return rows_; }
    SymbolTextButton* hideButton() const noexcept { return hide_; }
    SymbolTextButton* showButton() const noexcept { return show_; }
    WrappedNote* unavailableNote() const noexcept { return unavailable_; }
    /// The switch as stored now.
    bool isShown() const { return isShown_.get(); }

private:
    const CPUViewModel& model_;
    SettingBinding isShown_;
    QWidget* divider_ = nullptr;
    QWidget* header_ = nullptr;
    SymbolTextButton* hide_ = nullptr;
    MetricRowsBox* rows_ = nullptr;
    SymbolTextButton* show_ = nullptr;
    WrappedNote* note_ = nullptr;
    WrappedNote* unavailable_ = nullptr;
};

/// The CPU summary card: hero, User/System/Idle rows, uptime, the load ring and the performance rows.
class CPUSummaryCard final : public QWidget {
public:
    CPUSummaryCard(const CPUViewModel& model, SettingBinding showsPerformance, QWidget* parent = nullptr);
    void refresh();
    /// Shows `content` and the performance rows' `performance`, worked out by the caller.
    void setContent(const CPUSummaryContent& content,
                    const std::optional<CPUPerformanceContent>& performance);
    HeroSlot* hero() const noexcept { return hero_; }
    MetricRowsBox* rows() const noexcept { return rows_; }
    DropdownText* uptime() const noexcept { return uptime_; }
    CardRing* ring() const noexcept { return ring_; }
    CPUPerformanceRows* performance() const noexcept { return performance_; }

private:
    const CPUViewModel& model_;
    HeroSlot* hero_ = nullptr;
    MetricRowsBox* rows_ = nullptr;
    DropdownText* uptime_ = nullptr;
    CardRing* ring_ = nullptr;
    CPUPerformanceRows* performance_ = nullptr;
};

/// The cores card: "Cores" with the level summary, the columns and, split, the level averages.
/// Hidden while the model has no core.
class CPUCoresCard final : public QWidget {
public:
    CPUCoresCard(const CPUViewModel& model, bool splitClusters, QWidget* parent = nullptr);
    void refresh();
    /// Shows `content`, worked out from the model by the caller (none: no core, the card hides).
    void setContent(const std::optional<CPUCoresContent>& content);
    bool splitsClusters() const noexcept { return splitClusters_; }
    DropdownText* summary() const noexcept { return summary_; }
    MetricRowsBox* averages() const noexcept { return averages_; }

private:
    const CPUViewModel& model_;
    bool splitClusters_;
    DropdownText* summary_ = nullptr;
    CoreColumnsView* columns_ = nullptr;
    MetricRowsBox* averages_ = nullptr;
};

/// The GPU card: name, usage ring and figure rows. No usage chart: the GPU history needs renderer
/// and tiler use, which no Linux driver gives.
class GPUCard final : public QWidget {
public:
    GPUCard(const GPUViewModel& gpu, const CPUViewModel& cpu, std::shared_ptr<DiskHistoryViewModel> disk,
            QWidget* parent = nullptr);
    void refresh();
    /// Shows `content`, worked out from the models by the caller.
    void setContent(const GPUCardContent& content);
    DropdownText* name() const noexcept { return name_; }
    CardRing* ring() const noexcept { return ring_; }
    MetricRowsBox* rows() const noexcept { return rows_; }

private:
    const GPUViewModel& gpu_;
    const CPUViewModel& cpu_;
    std::shared_ptr<DiskHistoryViewModel> disk_;
    DropdownText* name_ = nullptr;
    CardRing* ring_ = nullptr;
    MetricRowsBox* rows_ = nullptr;
};

/// The load card: one row of the one, five and fifteen minute load averages.
class CPULoadCard final : public QWidget {
public:
    explicit CPULoadCard(const CPUViewModel& model, QWidget* parent = nullptr);
    void refresh();
    MetricRowsBox* rows() const noexcept { return rows_; }

private:
    const CPUViewModel& model_;
    MetricRowsBox* rows_ = nullptr;
};

/// The CPU module's dropdown content: the CPU cards in the container of kind `cpu`, in the saved
/// or default order, redrawn whenever what they read changes.
class CPUPopover final : public QWidget {
public:
    CPUPopover(CPUViewModel& model, GPUViewModel* gpu, std::int64_t processCount,
               SettingBinding showsProcesses, SettingBinding showsPerformance, bool splitClusters,
               ViewEnvironment environment, QWidget* parent = nullptr);
    ~CPUPopover() override;

    /// Brings every card up to the models now (also called on each observed change).
    void refresh();
    PopoverContainer* container() const noexcept { return container_; }
    CPUHistoryCard* history() const noexcept { return history_; }
    ProcessesCard* processes() const noexcept { return processes_; }
    /// The list inside the processes card.
    CPUProcesses* processList() const noexcept { return processList_; }
    CPUSummaryCard* summary() const noexcept { return summary_; }
    CPUCoresCard* cores() const noexcept { return cores_; }
    GPUCard* gpuCard() const noexcept { return gpuCard_; }
    CPULoadCard* load() const noexcept { return load_; }

private:
    CPUViewModel& model_;
    SettingBinding showsProcesses_;
    GPUViewModel* gpu_;
    SettingBinding showsPerformance_;
    std::shared_ptr<DiskHistoryViewModel> disk_;
    PopoverContainer* container_ = nullptr;
    CPUSummaryCard* summary_ = nullptr;
    CPUCoresCard* cores_ = nullptr;
    GPUCard* gpuCard_ = nullptr;
    CPULoadCard* load_ = nullptr;
    CPUHistoryCard* history_ = nullptr;
    ProcessesCard* processes_ = nullptr;
    CPUProcesses* processList_ = nullptr;
    RefreshSchedule schedule_{this, [this] { refresh(); }};
};

}  // namespace varnel
