#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include "Foundation/Observation.h"
#include "UI/MenuBar/BarFootprint.h"
#include "UI/Settings/ArrangeDragSession.h"
#include "UI/Settings/SensorsSettingsPaneModel.h"
#include "UI/Settings/SensorsSubBarModel.h"

namespace varnel {

class DashboardModel;
class Executor;
class FormRow;
class FormSection;
class FormText;
class MenuPicker;
class SensorsAvailable;
class SensorsSubBar;
class SettingsForm;
struct SettingsPageContext;

/// The Sensors page: "Turn on Sensors" with the module's description; "In the menu bar" with the
/// item's live preview, its style, the sub-bar editor ("Sub-bar" and "Available"), the cost note,
/// the temperature unit and colours; "Dropdown"; the four "Sources"; then the fan control section.
/// The three middle sections are disabled while the module is off. Every control writes the live
/// preferences at once; the page follows the model one event-loop turn after it changes. The page
/// owns its drag session. Main thread.
class SensorsSettingsPane final : public QWidget {
public:
    /// Makes the section that ends the page (fan control), never disabled by the module switch;
    /// none: the page ends with the sources.
    using FanControlSectionBuilder = std::function<QWidget*(DashboardModel&)>;

    explicit SensorsSettingsPane(const SettingsPageContext& context,
                                 const FanControlSectionBuilder& fanControlSection = {},
                                 QWidget* parent = nullptr);
    ~SensorsSettingsPane() override;

    const SensorsSettingsPaneContent& shown() const noexcept { return shown_; }
    void refresh();

    SettingsForm* form() const noexcept { return form_; }
    SensorsSubBar* subBar() const noexcept { return subBar_; }
    SensorsAvailable* available() const noexcept { return available_; }
    FormSection* menuBarSection() const noexcept { return menuBar_; }
    FormSection* dropdownSection() const noexcept { return dropdown_; }
    FormSection* sourcesSection() const noexcept { return sources_; }
    QWidget* fanControlSection() const noexcept { return fanControl_; }
    /// The row of a label (as shown), or nullptr.
    FormRow* row(const std::string& label) const;

private:
    void build(const SettingsPageContext& context, const FanControlSectionBuilder& fanControlSection);
    void schedule();
    SensorsSettingsPaneContent read();

    DashboardModel& model_;
    DashboardModel& previewData_;
    BarFootprint footprint_;
    std::unique_ptr<Executor> main_;
    ArrangeDragSession session_;
    SensorsSubBarModel editor_;
    SensorsSettingsPaneContent shown_;
    SettingsForm* form_ = nullptr;
    FormSection* menuBar_ = nullptr;
    FormSection* dropdown_ = nullptr;
    FormSection* sources_ = nullptr;
    QWidget* fanControl_ = nullptr;
    QWidget* editorColumn_ = nullptr;
    SensorsSubBar* subBar_ = nullptr;
    SensorsAvailable* available_ = nullptr;
    FormText* expensiveNote_ = nullptr;
    std::vector<FormText*> sourceDetails_;
    std::vector<FormRow*> rows_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
