/*
 * Opens the SMC back end on demand and carries its caches through a pass. ensureOpen comes first:
 * it returns nullopt when the backend is open, or a status that tells the caller to stop.
 * beginPass then hands the backend, key info and missing keys to a pass context. finishPass takes
 * the caches back, turns the pass's attempt and success counts into a status, and closes the
 * backend once the failures give up.
 */
#include "Sensors/SMCState.h"

namespace varnel {

std::optional<SourceStatus> SMCState::ensureOpen(ContinuousInstant now,
                                                 const SensorsBackends::SMCFactory& factory) {
    if (failures.isGivenUp()) return failures.givenUpStatus();
    if (backend) return std::nullopt;
    // When opening already failed at this instant, it reports available without calling the
    // factory again.
    if (openFailed == now) return SourceStatus::available();
    auto opened = factory ? factory() : std::unexpected(UnavailableReason::missing);
    // A factory that succeeds but yields an empty backend counts as missing.
    if (opened && *opened) {
        backend = std::move(*opened);
        return std::nullopt;
    }
    openFailed = now;
    failureCountedAt = now;
    failures.fail(opened ? UnavailableReason::missing : opened.error());
    return failures.isGivenUp() ? failures.givenUpStatus() : SourceStatus::available();
}

SMCPassContext SMCState::beginPass() const { return SMCPassContext{backend, keyInfo, missingKeys, 0, 0}; }

SourceStatus SMCState::finishPass(SMCPassContext&& context, ContinuousInstant now) {
    keyInfo = std::move(context.keyInfoCache);
    missingKeys = std::move(context.missingKeys);
    // A pass that tried nothing, or read anything at all, is available; only a success clears the
    // failure count.
    if (context.attempts == 0 || context.successes > 0) {
        if (context.successes > 0) failures.reset();
        return SourceStatus::available();
    }
    // A second read of the same pass instant (the unseen read for background history) does not
    // count its failure again.
    if (failureCountedAt != now) {
        failureCountedAt = now;
        failures.fail();
    }
    if (!failures.isGivenUp()) return SourceStatus::available();
    backend.reset();
    return failures.givenUpStatus();
}

}  // namespace varnel
