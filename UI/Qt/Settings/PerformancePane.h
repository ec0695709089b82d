#pragma once

#include <QWidget>
#include <memory>
#include "Foundation/Observation.h"
#include "UI/Settings/PerformancePaneModel.h"

namespace varnel {

class DiskHistorySection;
class EnergyCountersSection;
class FormRow;
class FormSection;
class OwnCPUUseSection;
class SettingsForm;
struct SettingsPageContext;

/// The Performance page of the settings window, in the grouped form style: own CPU use, the
/// measurement intervals, the menu bar's precision and mode, the process lists, the background
/// history, the history on disk, the sensors' performance figures, exact power and a closing note.
/// Every control writes at once into the preferences; the page follows the model one event-loop
/// turn after it changes. Each time the page comes on screen it reads the own CPU use once, asks for
/// a fresh energy-counter status and, when there is a disk history, its size. Main thread.
class PerformancePane final : public QWidget {
public:
    PerformancePane(DashboardModel& model, VNActions actions, QWidget* parent = nullptr);
    explicit PerformancePane(const SettingsPageContext& context, QWidget* parent = nullptr);
    ~PerformancePane() override;

    const PerformancePaneModel& model() const noexcept { return model_; }
    const PerformancePaneContent& shown() const noexcept { return shown_; }
    /// Reads the model now and updates every row (otherwise done one turn after a change).
    void refresh();

    SettingsForm* form() const noexcept { return form_; }
    OwnCPUUseSection* ownUseSection() const noexcept { return ownUse_; }
    DiskHistorySection* diskHistorySection() const noexcept { return diskHistory_; }
    EnergyCountersSection* energyCountersSection() const noexcept { return energy_; }
    FormSection* sensorsSection() const noexcept { return sensors_; }
    /// The row of a label (as shown), or nullptr; a module switch row by its module's title.
    FormRow* row(const std::string& label) const;
    /// The module switch of `kind` in the process lists (`background` false) or the background
    /// history section; nullptr when the page shows none.
    QWidget* moduleSwitch(ModuleKind kind, bool background) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Rows;
    void build();
    void schedule();

    PerformancePaneModel model_;
    PerformancePaneContent shown_;
    SettingsForm* form_ = nullptr;
    OwnCPUUseSection* ownUse_ = nullptr;
    DiskHistorySection* diskHistory_ = nullptr;
    EnergyCountersSection* energy_ = nullptr;
    FormSection* sensors_ = nullptr;
    std::unique_ptr<Rows> rows_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
