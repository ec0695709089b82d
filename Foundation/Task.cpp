#include "Foundation/Task.h"

#include <array>
#include <cstddef>

namespace varnel::detail {

namespace {

/// Spawn states a thread keeps for reuse.
constexpr std::size_t keptStates = 16;

struct KeptSpawnStates {
    std::array<SpawnState*, keptStates> states{};
    std::size_t count = 0;

    ~KeptSpawnStates();
};

/// Set once this thread's kept states are gone (thread exit); trivially destructible, so it stays
/// readable during the thread's other destructors.
thread_local bool keptSpawnStatesGone = false;
thread_local KeptSpawnStates keptSpawnStates;

KeptSpawnStates::~KeptSpawnStates() {
    keptSpawnStatesGone = true;
    for (std::size_t i = 0; i < count; ++i)
        delete states[i];
}

/// Called where the last owner lets go of a spawn state, on any thread: the shared_ptr's count
/// orders this after every use of the state. A state whose source was cancelled cannot serve again.
struct SpawnStateRecycler {
    void operator()(SpawnState* state) const noexcept {
        if (!state->source.stop_requested() && !keptSpawnStatesGone && keptSpawnStates.count < keptStates) {
            state->finished.store(false, std::memory_order_relaxed);
            keptSpawnStates.states[keptSpawnStates.count++] = state;
            return;
        }
        delete state;
    }
};

}  // namespace

std::shared_ptr<SpawnState> makeSpawnState() {
    SpawnState* state = nullptr;
    if (!keptSpawnStatesGone && keptSpawnStates.count > 0) {
        state = keptSpawnStates.states[--keptSpawnStates.count];
    } else {
        state = new SpawnState;
    }
    return std::shared_ptr<SpawnState>(state, SpawnStateRecycler{}, RecycledBlockAllocator<SpawnState>());
}

}  // namespace varnel::detail
