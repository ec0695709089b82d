#pragma once

#include <memory>

#include "UI/ViewModels/UpdatesViewModel.h"
#include "Updates/UpdateController.h"
#include "Updates/UpdateState.h"

namespace varnel {

/// Sets the view model's six actions to calls of `controller`, which they hold weakly: once it is
/// gone they do nothing. `changeSettings` applies consent accepted or declined, the frequency of
/// the same raw value and the download switch.
void bindUpdateActions(UpdatesViewModel& model, const std::weak_ptr<UpdateController>& controller);

/// Copies `state` into `model`, each of the eleven properties in turn and only where it differs;
/// answers whether the bar dot changed.
bool applyUpdateState(const UpdateState& state, UpdatesViewModel& model);

}  // namespace varnel
