#pragma once

#include <QObject>
#include <functional>
#include "Foundation/Observation.h"
#include "UI/ViewModels/FanControlViewModel.h"

namespace varnel {

/// Watches the observed properties `read` reads and, after any of them changes, runs `refresh` once
/// on the next event-loop turn of `owner` (however many changed meanwhile). Main thread.
Observation refreshingLater(QObject& owner, std::function<void()> read, std::function<void()> refresh);

/// The same over fan control's state and rows, which every per-fan control shows.
Observation refreshingOnFans(QObject& owner, const FanControlViewModel& model, std::function<void()> refresh);

}  // namespace varnel
