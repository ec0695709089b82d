#pragma once

// The observation kernel: stored properties that announce their changes, and observations that
// learn which properties they depend on by reading them. Three headers make it up:
//
//   Observed.h            Observed<T, Equality>: one stored, observed property.
//   Observation.h         Observation: a one-shot or re-arming observation of what a read touched.
//   ObservationRegistry.h this file: the per-thread registry and MutationBatch, which groups writes
//                         into one delivery.
//
// Rules
//   1. Change. `Observed::set` compares the new value with the stored one by the property's
//      equality (the type's own `==` by default; a type without `==` never compares equal; the
//      policy `NeverEqual` makes a type with `==` always announce). An equal value is still stored,
//      silently; any other value is stored and announced. IEEE `==` makes NaN differ from
//      everything, itself included, so writing NaN always announces (also inside an optional or a
//      vector). `Observed::modify` edits the value in place and always announces.
//   2. Tracking. While `Observation::once` or `Observation::rearming` runs its read function, every
//      `Observed::get` registers that property with the observation; a property read twice is
//      registered once; `Observed::peek` registers nothing. Reads made in a tracking scope nested
//      in another count for both observations.
//   3. Delivery. An announced change queues each observation registered with the property (in the
//      order they registered with it; a re-arming observation registers anew after each delivery)
//      unless it is queued already. The queue is delivered when the
//      outermost mutation ends: a `set` outside any mutation is its own; `modify` and a
//      `MutationBatch` hold the delivery until they end. So each observation is called once per
//      batch, after every write of the batch is in place (a consistent state), and observations
//      are called in the order in which the fields changed: the first change that concerned each
//      observation decides its place. Callbacks run synchronously on the writer's thread.
//   4. One-shot and re-arming. Before its callback runs, an observation drops every registration
//      (a change is reported once). A one-shot observation is then done. A re-arming one calls its
//      callback and then runs its read function again, registering what the read touches this
//      time; changes its own callback makes are therefore not reported back to it.
//   5. During delivery. A callback may write properties: outside a batch each write delivers at
//      once, in the callback, and that delivery also runs every observation still queued, so an
//      operation's own notifications are all out when it returns. A callback may cancel or destroy
//      any observation, itself included; a cancelled observation that was queued is not called. An
//      observation created during a delivery is told only of changes made after it registered.
//
// Threading contract
//   Each thread has its own registry; properties, observations and batches belong to the thread
//   that uses them (in the application, the main thread). There are no locks: touching a property
//   or an observation from another thread is a programming error. Observed properties and
//   observations must be destroyed before their thread ends, so no observed object may have static
//   storage duration.
//
// Costs
//   A write to a property nobody observes is a comparison and an assignment: no allocation, no
//   registry access. Registrations are pooled per thread, and the delivery queue keeps its
//   capacity, so a re-arming observation of a steadily written property allocates nothing after
//   its first rounds. Read and callback functions must not throw and must not write a property
//   that their own read function reads.

#include <cstddef>
#include <functional>
#include <vector>

namespace varnel {

class ObservationRegistry;
class Observation;
class MutationBatch;
template <class T, class Equality>
class Observed;

namespace observation_detail {

struct ObservationNode;
struct ObservedCore;

/// One registration: an observation that read a property. It sits in two lists at once: the
/// property's circular list (oldest first) and the observation's list.
struct ObservationLink {
    ObservationNode* node = nullptr;
    ObservedCore* property = nullptr;
    ObservationLink* propertyPrevious = nullptr;
    ObservationLink* propertyNext = nullptr;
    ObservationLink* nodePrevious = nullptr;
    ObservationLink* nodeNext = nullptr;
};

/// The part of every observed property the registry sees: its registrations. Not copyable or
/// movable, since registrations point at it.
struct ObservedCore {
    ObservedCore() noexcept = default;
    ObservedCore(const ObservedCore&) = delete;
    ObservedCore& operator=(const ObservedCore&) = delete;
    inline ~ObservedCore();

    /// Head of the circular list of registrations, or null when nobody observes the property.
    mutable ObservationLink* links = nullptr;
};

/// The state of one observation, owned by its `Observation` handle (or, while its callback runs
/// after the handle was destroyed, by the delivery that runs it).
struct ObservationNode {
    ObservationLink* links = nullptr;
    std::function<void()> onChange;
    std::function<void()> read;  ///< run again after each delivery of a re-arming observation
    bool rearming = false;
    std::size_t queueIndex = 0;
    bool queued = false;
    bool active = true;     ///< neither cancelled nor, for a one-shot observation, delivered
    bool running = false;   ///< its callback or re-arming read is running
    bool orphaned = false;  ///< its handle was destroyed while it was running
};

}  // namespace observation_detail

/// The observation state of one thread: the tracking scopes that are open, the depth of nested
/// mutations, the queue of observations to call and a pool of registrations. Only the kernel's
/// types change it; a property's owner needs `MutationBatch` alone.
class ObservationRegistry {
public:
    /// The registry of the calling thread.
    static ObservationRegistry& current() noexcept { return instance; }

    ObservationRegistry(const ObservationRegistry&) = delete;
    ObservationRegistry& operator=(const ObservationRegistry&) = delete;

    /// True while a tracking scope is open on this thread.
    bool isTracking() const noexcept { return scope_ != nullptr; }
    /// True while a mutation (a `modify` or a `MutationBatch`) is open on this thread.
    bool isMutating() const noexcept { return depth_ > 0; }

private:
    friend class Observation;
    friend class MutationBatch;
    friend struct observation_detail::ObservedCore;
    template <class, class>
    friend class Observed;

    /// Registers a read of `property` with every open tracking scope.
    void noteRead(const observation_detail::ObservedCore& property) {
        if (scope_ != nullptr) registerRead(property);
    }
    /// Announces a change of `property`: queues its observations and, outside any mutation,
    /// delivers the queue. Called by the property after the new value is in place.
    void didChange(const observation_detail::ObservedCore& property);

    void beginMutation() noexcept { ++depth_; }
    void endMutation() noexcept {
        if (--depth_ == 0 && head_ < queue_.size()) deliver();
    }

    struct Scope {
        observation_detail::ObservationNode* node;
        Scope* outer;
    };

    ObservationRegistry() noexcept = default;
    ~ObservationRegistry();

    static thread_local ObservationRegistry instance;

    void registerRead(const observation_detail::ObservedCore& property);
    /// Runs `node.read` (or `read`) in a tracking scope for `node`.
    template <class Read>
    void track(observation_detail::ObservationNode& node, Read&& read) {
        Scope scope{&node, scope_};
        scope_ = &scope;
        struct Close {
            ObservationRegistry& registry;
            Scope* outer;
            ~Close() { registry.scope_ = outer; }
        } close{*this, scope.outer};
        static_cast<Read&&>(read)();
    }
    void unlinkAll(observation_detail::ObservationNode& node) noexcept;
    void unlinkAll(const observation_detail::ObservedCore& property) noexcept;
    void unlink(observation_detail::ObservationLink* link) noexcept;
    void dequeue(observation_detail::ObservationNode& node) noexcept;
    /// Cancels `node`; deletes it unless it is running (then the delivery deletes it).
    void release(observation_detail::ObservationNode* node) noexcept;
    void deliver() noexcept;
    void fire(observation_detail::ObservationNode& node) noexcept;

    Scope* scope_ = nullptr;
    int depth_ = 0;
    std::vector<observation_detail::ObservationNode*> queue_;  ///< null: cancelled while queued
    std::size_t head_ = 0;                                     ///< next entry of queue_ to deliver
    observation_detail::ObservationLink* freeLinks_ = nullptr;
};

/// Groups the writes made while it lives into one mutation: their observations are called once,
/// after the outermost open mutation of the thread ends. One operation of a store or model (an
/// ingest, a reset) opens one batch; a callback that must run after the operation's
/// notifications (such as a store's demand callback) runs after the batch is closed. When the
/// operation itself runs inside an outer batch, its notifications wait for the outer batch to end
/// and so come after such a callback.
class MutationBatch {
public:
    MutationBatch() noexcept : registry_(ObservationRegistry::current()) { registry_.beginMutation(); }
    ~MutationBatch() { registry_.endMutation(); }
    MutationBatch(const MutationBatch&) = delete;
    MutationBatch& operator=(const MutationBatch&) = delete;

private:
    ObservationRegistry& registry_;
};

observation_detail::ObservedCore::~ObservedCore() {
    if (links != nullptr) ObservationRegistry::current().unlinkAll(*this);
}

}  // namespace varnel
