/*
 * Subscribes two callbacks to the sleep and wake notifications, delivered on the main executor. It
 * keeps their tokens so stop can remove both.
 */
#include "App/System/SleepWakeObserver.h"

#include <string>

#include "Platform/Desktop/SystemCenters.h"

namespace varnel {

SleepWakeObserver::SleepWakeObserver(NotificationCenter& center, std::function<void()> onWake,
                                     std::function<void()> onSleep, Executor& main)
    : center_(center) {
    tokens_.push_back(center_.addObserver(std::string(SystemNotification::didWake), nullptr, &main,
                                          [onWake = std::move(onWake)](const Notification&) {
                                              // An empty callback is ignored.
                                              if (onWake) onWake();
                                          }));
    tokens_.push_back(center_.addObserver(std::string(SystemNotification::willSleep), nullptr, &main,
                                          [onSleep = std::move(onSleep)](const Notification&) {
                                              if (onSleep) onSleep();
                                          }));
}

// Stopping on destruction removes both observations before the object and its captured callbacks
// go away.
SleepWakeObserver::~SleepWakeObserver() { stop(); }

void SleepWakeObserver::stop() {
    for (const NotificationToken token : tokens_)
        center_.removeObserver(token);
    tokens_.clear();
}

}  // namespace varnel
