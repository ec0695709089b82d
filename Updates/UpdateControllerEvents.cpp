// The update controller's reactions to what the updater reports.

#include "Updates/UpdateController.h"

namespace varnel {
namespace {

// The settings store's reason under an updater's error (the file and the errno), or empty.
std::string settingsCause(const ErrorInfo* error) {
    // With no error there is no cause.
    if (error == nullptr) return {};
    // Walks the whole chain from the top error down, so a settings-store error nested under the
    // updater's error is still found. The first such link's description is returned.
    for (const ErrorInfo* link : error->chain()) {
        if (link->domain == settingsErrorDomain) return link->description;
    }
    return {};
}

}  // namespace

// notAttempted leaves the state untouched. completed clears an earlier problem and publishes only
// when one was recorded. A problem is logged and then published.
void UpdateController::recordProblem(const UpdateOutcome& outcome, const ErrorInfo* error) {
    switch (outcome.kind) {
        case UpdateOutcome::Kind::notAttempted:
            return;
        case UpdateOutcome::Kind::completed:
            if (state_.lastProblem) {
                UpdateState next = state_;
                next.lastProblem.reset();
                next.lastProblemDuringUpdate = false;
                next.lastProblemCause.clear();
                publish(std::move(next));
            }
            return;
        case UpdateOutcome::Kind::problem:
            break;
    }
    // A problem outcome that carries no problem counts as failed.
    const UpdateProblem problem = outcome.problem.value_or(UpdateProblem::failed);
    // The log cause is the top error's domain, a space and its code; it is empty without an error.
    std::string cause = error != nullptr ? error->domain + " " + std::to_string(error->code) : "";
    const std::string settings = settingsCause(error);
    if (!settings.empty()) cause += ": the settings cannot be saved: " + settings;
    log_.info("Update check failed (" + std::string(toString(problem)) + "): " + cause);
    UpdateState next = state_;
    next.lastProblem = problem;
    // The user sees the error's description only when the failure happened while an update was in
    // progress; otherwise the cause is empty.
    next.lastProblemDuringUpdate = hasUpdateInProgress();
    next.lastProblemCause = next.lastProblemDuringUpdate && error != nullptr ? error->description : "";
    // For settingsNotSaved the settings store's reason replaces that cause, even outside an
    // update; it may be empty.
    if (problem == UpdateProblem::settingsNotSaved) next.lastProblemCause = settings;
    publish(std::move(next));
}

void UpdateController::updateFound(const UpdateInfo& update) {
    found_ = update;
    UpdateState next = state_;
    next.notice = UpdateNotice::available(update);
    next.showsBarDot = true;
    publish(std::move(next));
}

void UpdateController::attentionReceived() {
    UpdateState next = state_;
    next.showsBarDot = false;
    // Only an available notice is withdrawn; a ready notice stays, because its update still waits.
    if (next.notice && next.notice->kind == UpdateNotice::Kind::available) next.notice.reset();
    publish(std::move(next));
}

void UpdateController::updateReady(const UpdateInfo& update, std::function<void()> install) {
    pending_ = update;
    install_ = std::move(install);
    // A critical update is always announced. Otherwise the stored dismissal and the current time
    // decide.
    const bool shown = update.isCritical ||
                       UpdateSchedule::showsReadyReminder(update.version, store_.dismissal(), clocks_.now());
    UpdateState next = state_;
    if (shown) {
        next.notice = UpdateNotice::ready(update);
        next.showsBarDot = true;
    } else {
        next.notice.reset();
        next.showsBarDot = false;
    }
    publish(std::move(next));
    reschedule();
}

void UpdateController::updateSessionWillFinish() {
    // With no downloaded update pending, an available notice is withdrawn when the session ends.
    if (!pending_ && state_.notice && state_.notice->kind == UpdateNotice::Kind::available) {
        UpdateState next = state_;
        next.notice.reset();
        publish(std::move(next));
    }
    found_.reset();
    scheduleUpdaterRelease();
}

void UpdateController::updateCycleDidFinish(const ErrorInfo* error) {
    // explainError may already have recorded this cycle's error, so it is not recorded twice. A
    // null error, meaning success, is always recorded, which clears a shown problem.
    if (error == nullptr || !recordedErrorThisCycle_) recordProblem(updateProblem(error), error);
    // The per-cycle flags are reset here, so the next cycle starts clean.
    recordedErrorThisCycle_ = false;
    foundThisCycle_ = false;
    isChecking_ = false;
    lastCheck_ = driver_->lastCheckDate();
    reschedule();
    scheduleUpdaterRelease();
    // The callback runs last, after the state and the schedule are updated.
    if (onCheckFinished) onCheckFinished(error);
}

UpdateErrorText UpdateController::explainError(const ErrorInfo& error) {
    const UpdateOutcome outcome = updateProblem(&error);
    // Completed and notAttempted outcomes are forced to failed, so an explained error always shows
    // as a problem. A no-update code on top, for example, gives completed and therefore failed
    // here.
    const UpdateProblem problem = outcome.kind == UpdateOutcome::Kind::problem && outcome.problem
                                      ? *outcome.problem
                                      : UpdateProblem::failed;
    recordProblem(UpdateOutcome::of(problem), &error);
    // Marks the error as recorded, so updateCycleDidFinish skips recording it again.
    recordedErrorThisCycle_ = true;
    const bool during = hasUpdateInProgress();
    if (problem == UpdateProblem::settingsNotSaved)
        return UpdateErrorText{title(problem, during), settingsNotSavedDetail(settingsCause(&error)), during};
    return UpdateErrorText{title(problem, during), detailText(problem), during};
}

}  // namespace varnel
