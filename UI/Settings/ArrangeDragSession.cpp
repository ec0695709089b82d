/*
 * Starts and clears the shared drag session, writing module and sensor within one MutationBatch,
 * and posts a drop's action to the main executor only for the arrangement identifier.
 */
#include "UI/Settings/ArrangeDragSession.h"

namespace varnel {

void ArrangeDragSession::startModule(ModuleKind kind) {
    MutationBatch batch;
    module_.set(kind);
    sensor_.set(std::nullopt);
}

void ArrangeDragSession::reset() {
    MutationBatch batch;
    module_.set(std::nullopt);
    sensor_.set(std::nullopt);
}

void runIfArrangeText(const std::optional<std::string>& loaded, Executor& main,
                      std::function<void()> action) {
    if (!loaded || *loaded != arrangeDragType || !action) return;
    main.post([action = std::move(action)] { action(); });
}

}  // namespace varnel
