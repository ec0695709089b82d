#pragma once

#include <QWidget>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/Settings/ModulePaneModel.h"

namespace varnel {

class BarPreviewFit;
class FormRow;
class FormSection;
class FormSwitch;
class FormText;
class MenuBarItemView;
class MenuPicker;
class RestoreCardOrderRow;
class SegmentedPicker;
class SettingsForm;
struct SettingsPageContext;

/// The settings page of a module whose status item is set up in the settings window (cpu, memory,
/// network, disks, battery), in the grouped form style, titled with the module's title: "Show in menu
/// bar"; "In the menu bar" with the item's live preview on the menu bar backdrop and the style's
/// rows; "Dropdown" with the process list, the module's own switch, the card order and the footer.
/// Rows a kind never shows are not made; the others show and hide with the settings, keeping their
/// values. Every control writes at once through the module's binding; the page follows the model
/// one event-loop turn after it changes. Main thread.
class ModulePane final : public QWidget {
public:
    ModulePane(ModuleKind kind, const SettingsPageContext& context, QWidget* parent = nullptr);
    ~ModulePane() override;

    const ModulePaneModel& model() const noexcept { return model_; }
    /// The content the page shows now.
    const ModulePaneContent& shown() const noexcept { return shown_; }
    /// Reads the model now and updates every row (otherwise done one turn after a change).
    void refresh();

    SettingsForm* form() const noexcept { return form_; }
    MenuBarItemView* preview() const noexcept { return preview_; }
    BarPreviewFit* previewFit() const noexcept { return previewFit_; }

    /// The row of a label (as shown), or nullptr; for tests and the checks of whole pages.
    FormRow* row(const std::string& label) const;

private:
    struct Rows;
    void build(const SettingsPageContext& context);
    void schedule();

    ModulePaneModel model_;
    ModulePaneContent shown_;
    SettingsForm* form_ = nullptr;
    MenuBarItemView* preview_ = nullptr;
    BarPreviewFit* previewFit_ = nullptr;
    std::unique_ptr<Rows> rows_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
