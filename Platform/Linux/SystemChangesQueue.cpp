/*
 * Builds the program-wide queue once and never destroys it.
 */
#include "Platform/Linux/SystemChangesQueue.h"

namespace varnel {

SystemChangesQueue& SystemChangesQueue::shared() {
    static SystemChangesQueue* const queue = new SystemChangesQueue();
    return *queue;
}

}  // namespace varnel
