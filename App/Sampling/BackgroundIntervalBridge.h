#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "App/Settings/SettingsKeys.h"
#include "Foundation/Defaults.h"
#include "Foundation/Executor.h"
#include "Foundation/Observation.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {

/// The key of the background-history interval, a number of seconds; absent means 5 s.
inline constexpr std::string_view backgroundHistoryIntervalKey = SettingsKeys::backgroundHistoryInterval.name;

/// The stored background-history interval in seconds: the number under the key when it is one of
/// the allowed intervals (2, 5, 10, 30, 60), else 5 (no value, text, a boolean, another number).
double loadBackgroundHistoryInterval(const Defaults& defaults);

/// Keeps the background-history interval in its own defaults key, checks every choice of the
/// preferences view model against the allowed intervals and reports the interval in force when
/// it changes. Main thread only.
class BackgroundIntervalBridge {
public:
    /// The interval comes from `defaults`, or in a measurement run (no defaults) from
    /// `optionInterval` (the launch option) when it is allowed, else 5 s; the view model is set to
    /// it when it differs.
    /// `onChange` runs with the new interval in seconds whenever the interval in force changes.
    BackgroundIntervalBridge(PreferencesViewModel& prefs, Defaults* defaults,
                             std::optional<double> optionInterval, std::function<void(double)> onChange,
                             Executor& main);
    ~BackgroundIntervalBridge();
    BackgroundIntervalBridge(const BackgroundIntervalBridge&) = delete;
    BackgroundIntervalBridge& operator=(const BackgroundIntervalBridge&) = delete;

    /// Starts observing the view model's interval: its current value and each change are checked
    /// by intervalDidChange() in a job on the main executor. Replaces an earlier observation.
    void start();
    /// Ends the observation; queued checks do nothing.
    void cancel();

    /// Checks and applies the view model's current interval: a value that is not allowed is set
    /// back to `applied()`; a new allowed value becomes `applied()`, is stored (5 removes the key)
    /// when there is a defaults domain, and is reported.
    void intervalDidChange();

    /// The interval in force, seconds.
    double applied() const noexcept { return applied_; }

private:
    PreferencesViewModel& prefs_;
    Defaults* defaults_;
    std::function<void(double)> onChange_;
    Observation observation_;
    double applied_;
    Executor& main_;
    std::shared_ptr<BackgroundIntervalBridge*> alive_;
};

}  // namespace varnel
