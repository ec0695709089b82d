#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include "Foundation/Observation.h"
#include "UI/Settings/ModulesPaneModel.h"

#include <QMessageBox>

namespace varnel {

class BarArrangeStrip;
class BarPreviewFit;
class DisclosureGroup;
class Executor;
class FormRow;
class FormSection;
class MenuBarStrip;
class OffBarTray;
class SegmentedPicker;
class SettingsForm;
struct SettingsPageContext;

/// The settings page "Menu Bar": the mode picker and its note; the arrangement strip on its preview
/// row (and, when the notch keeps fewer modules than the combined item has, the "With a notch"
/// strip) with the instruction, the combined-item hint and the footprint notes; the "Off the Menu
/// Bar" tray; in combined mode the notch checkboxes; "Order with lists", reordered by drag within
/// each list; and the turn-on alert ("Turn On", "Cancel") while a module waits for confirmation.
/// Every control writes the preferences at once; the page follows them one event-loop turn after a
/// change (after the drag in progress, if any). Each time the page comes on screen the desktop
/// panel's settings are read again, so that its note on them is current. Main thread.
class ModulesPane final : public QWidget {
public:
    ModulesPane(const SettingsPageContext& context, QWidget* parent = nullptr);
    ~ModulesPane() override;

    ModulesPaneModel& model() noexcept { return model_; }
    const ModulesPaneContent& shown() const noexcept { return shown_; }
    void refresh();

    SettingsForm* form() const noexcept { return form_; }
    SegmentedPicker* modePicker() const noexcept { return modePicker_; }
    BarArrangeStrip* strip() const noexcept { return strip_; }
    OffBarTray* tray() const noexcept { return tray_; }
    MenuBarStrip* notchStrip() const noexcept { return notchStrip_; }
    QWidget* notchRow() const noexcept { return notchRow_; }
    FormSection* previewSection() const noexcept { return preview_; }
    FormSection* notchSection() const noexcept { return notch_; }
    DisclosureGroup* lists() const noexcept { return lists_; }
    /// The rows of the order lists (one per listed module), in shown order per group.
    std::vector<std::vector<QWidget*>> listRows() const;
    /// The notch checkboxes, in the combined item's order.
    std::vector<QWidget*> notchBoxes() const;
    QMessageBox* alert() const noexcept { return alert_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class OrderList;
    void build(const SettingsPageContext& context);
    void schedule();
    void showAlert();
    void rebuildNotchRows();
    void rebuildLists(const SettingsPageContext& context);

    std::unique_ptr<Executor> main_;
    ModulesPaneModel model_;
    ModulesPaneContent shown_;
    const SettingsPageContext& context_;
    SettingsForm* form_ = nullptr;
    SegmentedPicker* modePicker_ = nullptr;
    FormSection* mode_ = nullptr;
    FormSection* preview_ = nullptr;
    BarArrangeStrip* strip_ = nullptr;
    QWidget* notchRow_ = nullptr;
    MenuBarStrip* notchStrip_ = nullptr;
    FormSection* tray_section_ = nullptr;
    OffBarTray* tray_ = nullptr;
    FormSection* notch_ = nullptr;
    std::vector<QWidget*> notchBoxes_;
    std::vector<NotchRow> builtNotch_;
    FormSection* listsSection_ = nullptr;
    DisclosureGroup* lists_ = nullptr;
    QWidget* listsContent_ = nullptr;
    std::vector<OrderList*> orderLists_;
    std::vector<OrderGroup> builtGroups_;
    QPointer<QMessageBox> alert_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
