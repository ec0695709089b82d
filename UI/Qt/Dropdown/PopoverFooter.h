#pragma once

#include <QWidget>
#include "UI/Values/ModuleKind.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class FooterButton;

/// The standard footer of a module dropdown: "System Monitor" (catalog key "Activity Monitor"; opens the
/// desktop's system monitor, and left out when there is none) at the leading end and "Settings"
/// (opens the settings at this module) at the trailing end.
class PopoverFooter final : public QWidget {
public:
    PopoverFooter(ModuleKind kind, VNActions actions, QWidget* parent = nullptr);

    ModuleKind kind() const noexcept { return kind_; }
    /// Null when the desktop has no system monitor.
    FooterButton* activityMonitorButton() const noexcept { return activityMonitor_; }
    FooterButton* settingsButton() const noexcept { return settings_; }

private:
    ModuleKind kind_;
    FooterButton* activityMonitor_ = nullptr;
    FooterButton* settings_ = nullptr;
};

}  // namespace varnel
