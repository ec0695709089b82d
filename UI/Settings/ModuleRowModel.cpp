/*
 * Builds a module's row in the order lists from its settings alone: the title, the picture's
 * opacity and the "Show" switch, whose enabled state and help follow from whether the module is
 * on.
 */
#include "UI/Settings/ModuleRowModel.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

ModuleRowModel ModuleRowModel::make(const ModuleSettings& settings) {
    const std::string name = varnel::title(settings.kind);
    ModuleRowModel row;
    row.title = name;
    row.pictureOpacity = settings.isEnabled ? 1 : offOpacity;
    row.toggle.label =
        substituted(tr("Show %@", "Show %@", "Settings, order list: the switch of a module"), "%@", name);
    row.toggle.isOn = settings.isEnabled;
    // Only a module that is on and has its own bar settings can be switched here, and then only
    // off; while it is off, the switch is disabled.
    row.toggle.isEnabled = settings.isEnabled || !hasOwnBarSettings(settings.kind);
    if (!row.toggle.isEnabled)
        row.toggle.help = substituted(tr("Turn on in Settings \u2192 %@", "Turn on in Settings \u2192 %@",
                                         "Settings, order list: help of a switch"),
                                      "%@", name);
    return row;
}

}  // namespace varnel
