/*
 * Keeps a lock-guarded list of shared observations and delivers posted notifications to those
 * whose name and object filter match. Each observation carries an atomic `active` flag: removal
 * clears it, and every delivery checks it just before calling the block. This lets a delivery
 * already handed to a queue, or already snapshotted by `post`, skip a removed observer.
 */
#include "Foundation/NotificationCenter.h"

#include <algorithm>

namespace varnel {

NotificationToken NotificationCenter::addObserver(std::string name, const void* object, Executor* queue,
                                                  Block block) {
    // The observation is filled in outside the lock; only the id and the list change under it.
    auto observation = std::make_shared<Observation>();
    observation->name = std::move(name);
    observation->object = object;
    observation->queue = queue;
    observation->block = std::move(block);
    const std::lock_guard guard(mutex_);
    // The counter starts at 0 and is pre-incremented, so the first id is 1 and 0 stays the empty
    // token.
    observation->id = ++lastID_;
    observations_.push_back(observation);
    return NotificationToken{observation->id};
}

void NotificationCenter::removeObserver(NotificationToken token) {
    if (!token) return;
    const std::lock_guard guard(mutex_);
    const auto found = std::find_if(observations_.begin(), observations_.end(),
                                    [&](const auto& observation) { return observation->id == token.id; });
    if (found == observations_.end()) return;
    (*found)->active.store(false, std::memory_order_release);
    observations_.erase(found);
}

void NotificationCenter::post(Notification notification) {
    std::vector<std::shared_ptr<Observation>> receivers;
    {
        const std::lock_guard guard(mutex_);
        for (const auto& observation : observations_) {
            if (observation->name != notification.name) continue;
            // A null filter matches any object, including notifications about none.
            if (observation->object != nullptr && observation->object != notification.object) continue;
            receivers.push_back(observation);
        }
    }
    if (receivers.empty()) return;
    // One shared copy serves every queued job, however many observers receive it.
    const auto shared = std::make_shared<const Notification>(std::move(notification));
    for (auto& observation : receivers) {
        if (observation->queue == nullptr) {
            // Runs the block on the posting thread after the lock is released, so the block may
            // post or change observers itself.
            if (observation->active.load(std::memory_order_acquire)) observation->block(*shared);
            continue;
        }
        Executor* queue = observation->queue;
        queue->post([observation = std::move(observation), shared] {
            if (observation->active.load(std::memory_order_acquire)) observation->block(*shared);
        });
    }
}

void NotificationCenter::post(std::string name, const void* object) {
    Notification notification;
    notification.name = std::move(name);
    notification.object = object;
    post(std::move(notification));
}

std::size_t NotificationCenter::observerCount() const {
    const std::lock_guard guard(mutex_);
    return observations_.size();
}

}  // namespace varnel
