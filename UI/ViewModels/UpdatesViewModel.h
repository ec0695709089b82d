#pragma once

#include "Foundation/Observed.h"

namespace varnel {

/// The observable copy of the update state. Main thread only. So far what the menu bar reads:
/// whether the update state asks for the dot on a status item.
class UpdatesViewModel {
public:
    UpdatesViewModel() = default;
    UpdatesViewModel(const UpdatesViewModel&) = delete;
    UpdatesViewModel& operator=(const UpdatesViewModel&) = delete;

    /// True when the menu bar should show the update dot; false at first.
    bool showsBarDot() const { return showsBarDot_.get(); }
    bool setShowsBarDot(bool value) { return showsBarDot_.set(value); }

private:
    Observed<bool> showsBarDot_{false};
};

}  // namespace varnel
