/*
 * Implements HelperRegistration by sending ServiceControlRequest messages to the supervisor's
 * control socket and mapping its answers to outcomes and statuses. Synchronous calls go through
 * ask, which opens a session, waits up to a deadline and then closes it. Asynchronous calls go
 * through askLater, which keeps the session alive inside its reply callback. The free functions
 * accept only a dictionary with exactly one member under the expected key, and treat any other
 * shape like a missing answer. Only unregister waits unregisterDeadline instead of the configured
 * deadline.
 */
#include "Platform/Service/Supervisor/SupervisorHelperRegistration.h"

namespace varnel {

namespace {

/// The one member of an answer `{<key>: …}`, or null.
const MessageTree* member(const MessageTree& answer, std::string_view key) {
    // A dictionary with extra members, or whose single key differs, yields null. {"ok": …, "x": …}
    // is therefore not an ok.
    const auto* entries = answer.asDictionary();
    if (!entries || entries->size() != 1 || entries->front().key != key) return nullptr;
    return &entries->front().value;
}

}  // namespace

HelperRegistration::Outcome supervisorOutcome(const std::optional<MessageTree>& answer) {
    // A missing answer, from a failed connect or an expired deadline, is reported as unreachable.
    if (!answer) return std::unexpected(HelperRegistrationError::unreachable);
    // Only the key matters here; the value under "ok" is never inspected.
    if (member(*answer, "ok")) return {};
    const auto* error = member(*answer, "error");
    const auto* code = error ? error->asUnsignedInteger() : nullptr;
    // A code above INT64_MAX would change sign in the cast, so it is treated like a missing code
    // and reported as unreachable.
    if (code && *code <= static_cast<std::uint64_t>(INT64_MAX))
        return std::unexpected(static_cast<std::int64_t>(*code));
    return std::unexpected(HelperRegistrationError::unreachable);
}

std::optional<std::vector<std::string>> supervisorApproveCommand(const std::optional<MessageTree>& answer) {
    // Each null check passes the failure along, so a missing answer, another key or a non-array
    // value all end in nullopt.
    const auto* approve = answer ? member(*answer, "approve") : nullptr;
    const auto* words = approve ? approve->asArray() : nullptr;
    if (words == nullptr || words->empty()) return std::nullopt;
    std::vector<std::string> command;
    for (const MessageTree& word : *words) {
        const std::string* text = word.asString();
        // One non-string or empty word discards the whole command, so a partial command line is
        // never returned.
        if (text == nullptr || text->empty()) return std::nullopt;
        command.push_back(*text);
    }
    return command;
}

// VARNEL_LIBEXECDIR is a string literal joined to the suffix at compile time.
std::string installedSupervisor() { return VARNEL_LIBEXECDIR "/varnel/varnel-services"; }

HelperServiceStatus supervisorStatus(const std::optional<MessageTree>& answer) {
    // The result is unknown for a missing answer, another key or a non-integer value.
    const auto* status = answer ? member(*answer, "status") : nullptr;
    const auto* number = status ? status->asUnsignedInteger() : nullptr;
    if (!number) return HelperServiceStatus::unknown;
    // denied is matched before the range test, so it is recognised wherever its number lies
    // relative to notFound.
    if (*number == static_cast<std::uint64_t>(ServiceStatus::denied)) return HelperServiceStatus::denied;
    // A status a newer supervisor added is a wait: nothing runs until root answers.
    if (*number > static_cast<std::uint64_t>(ServiceStatus::notFound))
        return HelperServiceStatus::requiresApproval;
    // For numbers up to notFound, the cast takes ServiceStatus and HelperServiceStatus to share
    // their numbering.
    return static_cast<HelperServiceStatus>(*number);
}

SupervisorHelperRegistration::SupervisorHelperRegistration(Executor& main, std::string controlSocket,
                                                           Diagnostics log, Duration deadline)
    : main_(main), connector_(main, std::move(controlSocket), std::move(log)), deadline_(deadline) {}

std::optional<MessageTree> SupervisorHelperRegistration::ask(ServiceControlCommand command,
                                                             const std::string& service, Duration deadline) {
    // Each request uses a fresh connection. A connect failure returns nullopt without sending
    // anything.
    auto session = connector_.connect({});
    if (!session) return std::nullopt;
    auto answer = (*session)->sendAndWait(ServiceControlRequest{command, service}.toMessage(), deadline);
    (*session)->close();
    if (!answer) return std::nullopt;
    return std::move(*answer);
}

void SupervisorHelperRegistration::askLater(ServiceControlCommand command, const std::string& service,
                                            std::function<void(Outcome)> done) {
    auto session = connector_.connect({});
    if (!session) {
        // The callback is posted to the main executor rather than called from inside askLater, so
        // a failure reaches done the same way an answer does.
        if (done)
            main_.post(
                [done = std::move(done)] { done(std::unexpected(HelperRegistrationError::unreachable)); });
        return;
    }
    // The session lives until its one answer came (or it ended).
    (*session)->send(ServiceControlRequest{command, service}.toMessage(),
                     [session = *session, done = std::move(done)](HelperSession::Result answer) {
                         // The captured shared pointer is what keeps the session alive. Closing it
                         // here ends the session after its single answer.
                         session->close();
                         // A failed Result becomes nullopt, which supervisorOutcome reports as
                         // unreachable.
                         if (done) done(supervisorOutcome(answer ? std::optional(*answer) : std::nullopt));
                     });
}

HelperServiceStatus SupervisorHelperRegistration::status(const std::string& service) {
    return supervisorStatus(ask(ServiceControlCommand::status, service, deadline_));
}

HelperRegistration::Outcome SupervisorHelperRegistration::registerService(const std::string& service) {
    return supervisorOutcome(ask(ServiceControlCommand::register_, service, deadline_));
}

HelperRegistration::Outcome SupervisorHelperRegistration::unregister(const std::string& service) {
    // Uses the longer unregisterDeadline rather than deadline_, because the supervisor answers
    // only once the helper has ended.
    return supervisorOutcome(ask(ServiceControlCommand::unregister, service, unregisterDeadline));
}

void SupervisorHelperRegistration::unregisterAndWait(const std::string& service,
                                                     std::function<void(Outcome)> done) {
    // No deadline is applied in this form; done runs whenever the reply or the session's end
    // arrives.
    askLater(ServiceControlCommand::unregister, service, std::move(done));
}

std::vector<std::string> SupervisorHelperRegistration::approveCommand(const std::string& service) {
    if (auto command =
            supervisorApproveCommand(ask(ServiceControlCommand::approveCommand, service, deadline_)))
        return std::move(*command);
    // Used when the supervisor gives no usable command: the installed supervisor, "approve" and
    // the service name.
    return {installedSupervisor(), "approve", service};
}

void SupervisorHelperRegistration::openSystemSettings(const std::string& service) {
    // A new request for root's approval; the next status read tells what root decided.
    askLater(ServiceControlCommand::register_, service, {});
}

}  // namespace varnel
