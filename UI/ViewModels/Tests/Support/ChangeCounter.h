#pragma once

#include <functional>
#include <utility>

#include "Foundation/Observation.h"

namespace varnel::testing {

/// Counts the deliveries of a re-arming observation of what `read` touches.
class ChangeCounter {
public:
    explicit ChangeCounter(std::function<void()> read, std::function<void()> onChange = {})
        : observation_(Observation::rearming(std::move(read), [this, onChange = std::move(onChange)] {
              ++count_;
              if (onChange) onChange();
          })) {}

    int count() const noexcept { return count_; }

private:
    int count_ = 0;
    Observation observation_;
};

}  // namespace varnel::testing
