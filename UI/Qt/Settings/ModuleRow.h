#pragma once

#include <QWidget>
#include "Foundation/Observation.h"
#include "UI/Settings/ModuleRowModel.h"
#include "UI/Settings/ModuleSettingsBinding.h"

namespace varnel {

class BarRoundModel;
class FormSwitch;
class FormText;
class MenuBarItemView;
class MenuBarRenderer;

/// A module's row in the Menu Bar page's order lists, 10 points between its items, centred
/// vertically: the drag handle ("line.3.horizontal" in `VNColor.textTertiary`), the module's badge
/// at 22 points, its title, a flexible space, the picture of its status item from the preview copy
/// (at its natural size against the trailing edge, losing its leading part when the row is narrow,
/// at 0.35 opacity while the module is off), and a small switch "Show %@" with its label hidden,
/// disabled with a help text for sensors and weather while they are off. The switch writes through
/// `settings`; the row follows it one event-loop turn after it changes. Main thread.
class ModuleRow final : public QWidget {
public:
    ModuleRow(ModuleKind kind, ModuleSettingsBinding settings, const BarRoundModel& previewBar,
              MenuBarRenderer& renderer, QWidget* parent = nullptr);
    ~ModuleRow() override;

    const ModuleRowModel& shown() const noexcept { return shown_; }
    FormSwitch* toggle() const noexcept { return toggle_; }
    MenuBarItemView* picture() const noexcept { return picture_; }
    /// The box the picture is laid out and clipped in.
    QWidget* pictureBox() const noexcept { return pictureBox_; }
    void refresh();

private:
    ModuleSettingsBinding settings_;
    ModuleRowModel shown_;
    MenuBarItemView* picture_;
    QWidget* pictureBox_;
    FormSwitch* toggle_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
