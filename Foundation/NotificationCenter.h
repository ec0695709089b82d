#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Executor.h"

namespace varnel {

/// One notification: its name, the object it is about and extra information by key.
struct Notification {
    std::string name;
    /// The object the notification is about (a window, a screen), or nullptr. The centre only
    /// compares it with the observers' filters and never dereferences it.
    const void* object = nullptr;
    std::map<std::string, std::any, std::less<>> userInfo;

    /// The information under `key` when it is a `T`, else nullptr (absent or of another type).
    template <class T>
    const T* info(std::string_view key) const {
        const auto found = userInfo.find(key);
        return found == userInfo.end() ? nullptr : std::any_cast<T>(&found->second);
    }
};

/// Identifies one observation of one centre; ids start at 1 and are never reused by that centre.
/// The default token (0) identifies nothing.
struct NotificationToken {
    std::uint64_t id = 0;

    explicit operator bool() const { return id != 0; }
    friend bool operator==(const NotificationToken&, const NotificationToken&) = default;
};

/// An in-process notification centre: observers register for a name (and optionally one object)
/// and receive every matching notification posted afterwards, until they are removed.
///
/// The application makes its centres (the workspace's, the distributed and the process's own) and
/// hands them to whoever observes or posts; the Linux observers of system events and the status
/// bar host post into them.
///
/// Thread-safe: any thread may add, remove and post. Blocks run outside the centre's lock, so a
/// block may post, add or remove observers.
class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// Observes notifications named `name` about `object` (nullptr: about any object or none).
    /// With a `queue`, `block` runs there as a job posted when the notification is posted; without
    /// one it runs inside `post`, on the posting thread. The queue must outlive the observation.
    /// Returns the token that removes the observation.
    NotificationToken addObserver(std::string name, const void* object, Executor* queue, Block block);

    /// Ends the observation of `token`: its block is not started for any notification afterwards,
    /// also not for one posted earlier whose job is still queued. A block already running on
    /// another thread finishes. Unknown and default tokens are ignored.
    void removeObserver(NotificationToken token);

    /// Delivers `notification` to every observation of its name whose object filter matches, in
    /// the order the observations were added. Observations added or removed while it delivers do
    /// not change who receives this notification, except that a removed one is not started.
    void post(Notification notification);

    /// Posts a notification of `name` about `object` with no extra information.
    void post(std::string name, const void* object = nullptr);

    /// How many observations are registered now.
    std::size_t observerCount() const;

private:
    struct Observation {
        std::uint64_t id;
        std::string name;
        const void* object;
        Executor* queue;
        Block block;
        std::atomic<bool> active{true};
    };

    mutable std::mutex mutex_;
    std::uint64_t lastID_ = 0;
    std::vector<std::shared_ptr<Observation>> observations_;
};

}  // namespace varnel
