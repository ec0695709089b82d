#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/MenuBar/ClosureMenuItem.h"
#include "UI/ViewModels/UpdatesViewModel.h"

namespace varnel {

/// Why a manual check cannot start (localised), or none while one can.
std::optional<std::string> explanation(UpdatesViewModel::ManualCheck check);

namespace UpdateMenuItems {

/// The update entries of a status item's menu, as the model stands now: "Restart to Update to
/// <version>" running `installAndRelaunch` while an update is ready, then "Check for Updates…"
/// running `checkNow`, enabled only while a manual check is available and otherwise carrying the
/// reason as its tooltip. The handlers call the model's closures as they are when chosen, so the
/// model must outlive the entries (it lives as long as the application).
std::vector<ClosureMenuItem> make(UpdatesViewModel& model);

}  // namespace UpdateMenuItems
}  // namespace varnel
