#pragma once

#include "Fans/FanControlController.h"

namespace varnel {

/// Brackets one operation of the controller: when the outermost one ends and a published value
/// changed in it, `onChange` runs once.
class FanControlController::ChangeScope {
public:
    explicit ChangeScope(FanControlController& controller) : controller_(controller) { ++controller_.depth_; }
    ~ChangeScope() {
        if (--controller_.depth_ != 0 || !controller_.changed_) return;
        controller_.changed_ = false;
        if (controller_.onChange_) controller_.onChange_();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    FanControlController& controller_;
};

}  // namespace varnel
