#pragma once

#include "UI/MenuBar/ClosureMenuItem.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/VNActions.h"
#include "UI/ViewModels/UpdatesViewModel.h"

namespace varnel::StatusItemMenu {

/// The menu a right click on a status item opens, built afresh for every click: "<module title>
/// Settings…" (opens the settings at `module`), "Varnel Settings…" with the key "," (opens them
/// without a module); when `updates` is given a separator and the update entries; a separator and
/// "Quit Varnel" with the key "q". Each handler keeps a copy of the closure it runs; `updates`,
/// when given, must outlive the menu.
MenuModel make(ModuleKind module, const VNActions& actions, UpdatesViewModel* updates);

}  // namespace varnel::StatusItemMenu
