#pragma once

#include <QWidget>
#include "UI/Dropdown/SettingBinding.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/RefreshSchedule.h"

namespace varnel {

class BatteryViewModel;
struct BatterySummaryContent;
class BatteryGlyphView;
class DropdownText;
class HeroSlot;
class MetricRowsBox;
class PopoverContainer;
class ProcessesCard;
class BatteryHistoryCard;
class BatteryProcesses;

/// The battery summary card: the charge, what the battery is doing and the battery glyph.
class BatterySummaryCard final : public QWidget {
public:
    explicit BatterySummaryCard(const BatteryViewModel& model, QWidget* parent = nullptr);
    void refresh();
    /// Shows `content`, worked out from the model by the caller.
    void setContent(const BatterySummaryContent& content);
    HeroSlot* hero() const noexcept { return hero_; }
    DropdownText* state() const noexcept { return state_; }
    BatteryGlyphView* glyph() const noexcept { return glyph_; }

private:
    const BatteryViewModel& model_;
    HeroSlot* hero_ = nullptr;
    DropdownText* state_ = nullptr;
    BatteryGlyphView* glyph_ = nullptr;
};

/// A titled card of metric rows: the "Energy" and "Battery health" cards.
class BatteryRowsCard : public QWidget {
public:
    MetricRowsBox* rows() const noexcept { return rows_; }

protected:
    BatteryRowsCard(const char* title, QWidget* parent);
    MetricRowsBox* rows_ = nullptr;
};

/// "Energy": system power, the battery's flow and the power adapter.
class BatteryPowerCard final : public BatteryRowsCard {
public:
    explicit BatteryPowerCard(const BatteryViewModel& model, QWidget* parent = nullptr);
    void refresh();

private:
    const BatteryViewModel& model_;
};

/// "Battery health": maximum capacity, cycles and condition.
class BatteryHealthCard final : public BatteryRowsCard {
public:
    explicit BatteryHealthCard(const BatteryViewModel& model, QWidget* parent = nullptr);
    void refresh();

private:
    const BatteryViewModel& model_;
};

/// The battery module's dropdown content in the container of kind `battery`.
class BatteryPopover final : public QWidget {
public:
    BatteryPopover(BatteryViewModel& model, std::int64_t processCount, SettingBinding showsProcesses,
                   ViewEnvironment environment, QWidget* parent = nullptr);
    ~BatteryPopover() override;
    /// Brings every card up to the model now (also run on the next event-loop turn after a change
    /// of what it read).
    void refresh();
    PopoverContainer* container() const noexcept { return container_; }
    BatteryHistoryCard* history() const noexcept { return history_; }
    ProcessesCard* processes() const noexcept { return processes_; }
    /// The list inside the processes card.
    BatteryProcesses* processList() const noexcept { return processList_; }
    BatterySummaryCard* summary() const noexcept { return summary_; }
    BatteryPowerCard* power() const noexcept { return power_; }
    BatteryHealthCard* health() const noexcept { return health_; }

private:
    BatteryViewModel& model_;
    SettingBinding showsProcesses_;
    PopoverContainer* container_ = nullptr;
    BatterySummaryCard* summary_ = nullptr;
    BatteryPowerCard* power_ = nullptr;
    BatteryHealthCard* health_ = nullptr;
    BatteryHistoryCard* history_ = nullptr;
    ProcessesCard* processes_ = nullptr;
    BatteryProcesses* processList_ = nullptr;
    RefreshSchedule schedule_{this, [this] { refresh(); }};
};

}  // namespace varnel
