/*
 * Keeps one shared confirmation per identity and runs its show-then-hide cycle: copyAndConfirm
 * bumps the generation and shows it, and hideConfirmation later hides it only if no newer copy has
 * bumped the generation since.
 */
#include "UI/Dropdown/CopyConfirmations.h"

#include "Foundation/Sleep.h"
#include "UI/Values/ValueCopy.h"

namespace varnel {

std::shared_ptr<CopyConfirmation> CopyConfirmations::confirmation(std::string_view identity) {
    auto found = confirmations_.find(identity);
    if (found == confirmations_.end()) {
        found = confirmations_.emplace(std::string(identity), std::make_shared<CopyConfirmation>()).first;
    }
    return found->second;
}

bool copyAndConfirm(CopyConfirmation& confirmation, std::string_view text, Clipboard& clipboard) {
    if (!ValueCopy::copy(text, clipboard)) return false;
    // Raising the generation lets an older hide task, which compares against the value it saw,
    // leave this new showing alone.
    confirmation = {confirmation.generation + 1, true};
    return true;
}

Task<void> hideConfirmation(std::shared_ptr<CopyConfirmation> confirmation, std::function<void()> changed) {
    if (!confirmation->isShowing) co_return;
    const std::int64_t generation = confirmation->generation;
    Executor& executor = co_await currentExecutor();
    const auto slept = co_await sleepUntil(executor.now() + ValueCopy::confirmation, Duration::zero());
    // A timer that fired just before the owner cancelled still resumes normally: check again.
    const CancellationToken token = co_await cancellationToken();
    if (!slept || token.stop_requested()) co_return;
    // A newer copy happened during the sleep, so its own task does the hiding.
    if (confirmation->generation != generation) co_return;
    confirmation->isShowing = false;
    if (changed) changed();
}

}  // namespace varnel
