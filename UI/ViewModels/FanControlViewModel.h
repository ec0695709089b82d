#pragma once

namespace varnel {

/// The fan-control interface's view model. The dashboard owns one for the life of the
/// application; its state belongs to the fan-control interface.
class FanControlViewModel {
public:
    FanControlViewModel() = default;
    FanControlViewModel(const FanControlViewModel&) = delete;
    FanControlViewModel& operator=(const FanControlViewModel&) = delete;
};

}  // namespace varnel
