/*
 * Connects UpdateController and UpdatesViewModel in both directions. The view model's actions call
 * the controller through a weak pointer, and controller state is copied into the model field by
 * field. Frequencies convert through their string raw value and fall back to daily when a value is
 * not recognised. ManualCheck and Problem convert by casting the integer value, which depends on
 * the two enums having the same order; the static_asserts check part of that order. A notice is
 * rebuilt from its kind and its info.
 */
#include "App/Updates/UpdatesBridge.h"

namespace varnel {

namespace {

// The view model's cases mirror the state's, in the same order.
static_assert(static_cast<int>(ManualCheck::busy) == static_cast<int>(UpdatesViewModel::ManualCheck::busy) &&
              static_cast<int>(ManualCheck::unavailable) ==
                  static_cast<int>(UpdatesViewModel::ManualCheck::unavailable));
// Only the listed cases are compared. Any case inserted in one enum but not the other would make
// the casts in `applyUpdateState` give wrong values without an error.
static_assert(static_cast<int>(UpdateProblem::notPublished) ==
                  static_cast<int>(UpdatesViewModel::Problem::notPublished) &&
              static_cast<int>(UpdateProblem::failed) == static_cast<int>(UpdatesViewModel::Problem::failed));

// Runs `call` on the controller while it exists.
template <class Call>
auto onController(std::weak_ptr<UpdateController> held, Call call) {
    // The lambda copies the weak pointer and the call, and it locks on every invocation. When the
    // controller is gone the call is skipped, so actions that return values get none.
    return [held = std::move(held), call](auto... arguments) {
        if (const std::shared_ptr<UpdateController> controller = held.lock()) call(*controller, arguments...);
    };
}

UpdateFrequency updateFrequency(UpdatesViewModel::Frequency frequency) {
    // A raw value the update side does not recognise becomes daily.
    return updateFrequencyFromString(UpdatesViewModel::rawValue(frequency)).value_or(UpdateFrequency::daily);
}

UpdatesViewModel::Frequency modelFrequency(UpdateFrequency frequency) {
    // A string the view model does not recognise also becomes daily.
    return UpdatesViewModel::frequency(toString(frequency)).value_or(UpdatesViewModel::Frequency::daily);
}

std::optional<UpdatesViewModel::Notice> modelNotice(const std::optional<UpdateNotice>& notice) {
    using Notice = UpdatesViewModel::Notice;
    if (!notice) return std::nullopt;
    // A notice without info reads from a default UpdateInfo, so its version and notes come out as
    // default values.
    const UpdateInfo info = notice->info.value_or(UpdateInfo{});
    switch (notice->kind) {
        case UpdateNotice::Kind::available:
            return Notice::available(info.version, info.size);
        case UpdateNotice::Kind::ready:
            return Notice::ready(info.version, info.notes, info.notesFormat, info.isCritical);
        case UpdateNotice::Kind::moveToApplications:
            break;
    }
    // Reached from the moveToApplications case, and from any kind the switch does not list.
    return Notice::moveToApplications();
}

}  // namespace

void bindUpdateActions(UpdatesViewModel& model, const std::weak_ptr<UpdateController>& controller) {
    model.setActions({
        .answerConsent =
            onController(controller, [](UpdateController& c, bool accepted) { c.answerConsent(accepted); }),
        .changeSettings = onController(
            controller,
            [](UpdateController& c, bool checks, UpdatesViewModel::Frequency frequency, bool downloads) {
                // The settings panel can produce only accepted or declined. The controller keeps
                // notAsked when the answer is declined before consent has been asked, as the tests
                // show.
                c.apply(UpdateSettings{checks ? UpdateConsent::accepted : UpdateConsent::declined,
                                       updateFrequency(frequency), downloads});
            }),
        .checkNow = onController(controller, [](UpdateController& c) { c.checkNow(); }),
        .installAndRelaunch = onController(controller, [](UpdateController& c) { c.installAndRelaunch(); }),
        .showUpdate = onController(controller, [](UpdateController& c) { c.showUpdate(); }),
        .remindLater = onController(controller, [](UpdateController& c) { c.remindLater(); }),
    });
}

bool applyUpdateState(const UpdateState& state, UpdatesViewModel& model) {
    // Read before any setter runs, so the answer compares the old dot with the new one.
    const bool dotBefore = model.showsBarDot();
    model.setAsksConsent(state.asksConsent);
    model.setShowsBarDot(state.showsBarDot);
    model.setChecksAutomatically(state.settings.consent == UpdateConsent::accepted);
    model.setFrequency(modelFrequency(state.settings.frequency));
    model.setDownloadsAutomatically(state.settings.downloadsAutomatically);
    model.setLastCheck(state.lastCheck);
    model.setCurrentVersion(state.currentVersion);
    // Valid only while both ManualCheck enums list their cases in the same order.
    model.setManualCheck(static_cast<UpdatesViewModel::ManualCheck>(state.manualCheck));
    model.setLastProblem(state.lastProblem
                             ? std::optional(static_cast<UpdatesViewModel::Problem>(*state.lastProblem))
                             : std::nullopt);
    model.setLastProblemDuringUpdate(state.lastProblemDuringUpdate);
    model.setLastProblemCause(state.lastProblemCause);
    model.setNotice(modelNotice(state.notice));
    // True only when the dot changed. For example, a false dot with `state.showsBarDot` true gives
    // true.
    return state.showsBarDot != dotBefore;
}

}  // namespace varnel
