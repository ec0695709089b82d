/*
 * Keeps the background-history interval in step across a defaults key, the preferences view model
 * and a change callback. The constructor settles the interval in force from defaults, else from an
 * allowed launch option, else from the default, and pushes it into the view model. start() then
 * observes the view model and posts each change to the main executor, where intervalDidChange()
 * rejects values outside the allowed list, stores new ones and reports them. A shared pointer to
 * this object, reset by cancel(), lets jobs still queued find the bridge gone.
 */
#include "App/Sampling/BackgroundIntervalBridge.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "Core/Sampling/BackgroundSchedule.h"

namespace varnel {

namespace {

// The match is exact on doubles: 5.0 is allowed, 5.0000001 is not.
bool isAllowed(double seconds) {
    return std::ranges::find(BackgroundSchedule::intervalOptions, seconds) !=
           BackgroundSchedule::intervalOptions.end();
}

}  // namespace

double loadBackgroundHistoryInterval(const Defaults& defaults) {
    const std::optional<DefaultsValue> value = defaults.object(backgroundHistoryIntervalKey);
    if (!value) return BackgroundSchedule::defaultIntervalSeconds;
    std::optional<double> seconds;
    // An integer under the key is widened and a double is taken as it is; any other kind leaves
    // `seconds` empty and falls back to the default. Stored 30 gives 30.0, which is allowed, so
    // 30; stored 7 is not in the list, so 5.
    if (const auto* whole = value->as<std::int64_t>()) seconds = static_cast<double>(*whole);
    if (const auto* real = value->as<double>()) seconds = *real;
    return seconds && isAllowed(*seconds) ? *seconds : BackgroundSchedule::defaultIntervalSeconds;
}

BackgroundIntervalBridge::BackgroundIntervalBridge(PreferencesViewModel& prefs, Defaults* defaults,
                                                   std::optional<double> optionInterval,
                                                   std::function<void(double)> onChange, Executor& main)
    : prefs_(prefs),
      defaults_(defaults),
      onChange_(std::move(onChange)),
      // An option value that is not an allowed interval would put an interval in force that no
      // choice can return to: it counts as absent.
      applied_(defaults                                       ? loadBackgroundHistoryInterval(*defaults)
               : optionInterval && isAllowed(*optionInterval) ? *optionInterval
                                                              : BackgroundSchedule::defaultIntervalSeconds),
      main_(main),
      alive_(std::make_shared<BackgroundIntervalBridge*>(this)) {
    // The view model is written only when it differs, so an equal value causes no write.
    if (prefs_.backgroundHistoryInterval() != applied_) prefs_.setBackgroundHistoryInterval(applied_);
}

BackgroundIntervalBridge::~BackgroundIntervalBridge() { cancel(); }

void BackgroundIntervalBridge::start() {
    cancel();
    alive_ = std::make_shared<BackgroundIntervalBridge*>(this);
    // The posted job holds only a weak pointer: after cancel() or destruction the lock fails and
    // the queued check does nothing.
    const auto deliver = [this, weak = std::weak_ptr<BackgroundIntervalBridge*>(alive_)] {
        main_.post([weak] {
            if (const auto bridge = weak.lock()) (*bridge)->intervalDidChange();
        });
    };
    deliver();  // the current value first
    // The first closure reads the interval so the observation tracks it; each change calls
    // `deliver`, which posts a check to the main executor rather than running it in place.
    observation_ = Observation::rearming([this] { (void)prefs_.backgroundHistoryInterval(); }, deliver);
}

void BackgroundIntervalBridge::cancel() {
    observation_.cancel();
    alive_.reset();
}

void BackgroundIntervalBridge::intervalDidChange() {
    const double value = prefs_.backgroundHistoryInterval();
    // A value outside the list is answered by writing `applied_` back into the view model;
    // `applied_`, the stored key and the callback are left untouched.
    if (!isAllowed(value)) {
        prefs_.setBackgroundHistoryInterval(applied_);
        return;
    }
    if (value == applied_) return;
    applied_ = value;
    if (defaults_) {
        // The default is kept by removing the key, so an absent key and a stored 5 read back the
        // same. Every other allowed value is a whole number of seconds, so the integer cast loses
        // nothing.
        if (value == BackgroundSchedule::defaultIntervalSeconds)
            (void)defaults_->removeObject(backgroundHistoryIntervalKey);
        else
            (void)defaults_->setInteger(backgroundHistoryIntervalKey, static_cast<std::int64_t>(value));
    }
    if (onChange_) onChange_(value);
}

}  // namespace varnel
