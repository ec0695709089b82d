/*
 * Implements the fan-control test fakes and the harness that builds a controller over them.
 * `describe` turns helper requests into short text that tests compare. FakeSession keeps each sent
 * request with its reply closure until the test answers it, oldest first. FakeConnector creates a
 * new FakeSession on each successful connect and keeps them all, and each session can be prepared
 * before the controller sees it. The harness wires the controller to these fakes, in-memory
 * defaults and a manual executor whose clock and pauses it records.
 */
#include "Fans/Tests/Support/FanControlFakes.h"

#include <sstream>

namespace varnel::testing {

namespace {

std::string number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

std::string describe(const FanHelperRequest& request) {
    // A request without a command throws std::bad_optional_access here.
    const auto& command = request.command.value();
    if (std::holds_alternative<FanHelperCommand::Hello>(command)) return "hello";
    if (std::holds_alternative<FanHelperCommand::RenewLease>(command)) return "renewLease";
    if (std::holds_alternative<FanHelperCommand::RestoreAutomatic>(command)) return "restoreAutomatic";
    // A command that is none of the three above is read as SetFan.
    const auto& setFan = std::get<FanHelperCommand::SetFan>(command);
    std::string text = "setFan " + std::to_string(setFan.index);
    const auto& mode = setFan.mode.value();
    if (const auto* fixed = std::get_if<FanModeRequest::Fixed>(&mode))
        return text + " fixed " + number(fixed->rpm);
    if (const auto* curve = std::get_if<FanModeRequest::Curve>(&mode)) {
        text += " curve";
        for (const FanCurvePoint& point : curve->points)
            text += " " + number(point.celsius) + ":" + number(point.rpm);
        return text;
    }
    // A mode that is neither Fixed nor Curve is written as automatic.
    return text + " automatic";
}

// The status changes only when `registerOutcome` holds success. A default std::expected<void, E>
// is success.
std::expected<void, FanHelperRegistrationError> FakeRegistration::registerHelper() {
    calls.push_back("register");
    if (registerOutcome) currentStatus = statusAfterRegistering;
    return registerOutcome;
}

// Unregistering always succeeds here, whatever `registerOutcome` holds.
std::expected<void, FanHelperRegistrationError> FakeRegistration::unregister() {
    calls.push_back("unregister");
    currentStatus = FanHelperRegistrationStatus::notRegistered;
    return {};
}

// It finishes without suspending, so the awaiting coroutine continues at once.
Task<void> FakeRegistration::unregisterAndWait() {
    calls.push_back("unregisterAndWait");
    currentStatus = FanHelperRegistrationStatus::notRegistered;
    co_return;
}

// A request that fails at once is stored as already answered with an empty reply, so `answer`
// skips it. Its reply runs before `send` returns.
void FakeSession::send(const FanHelperRequest& request, std::function<void(Result)> reply) {
    if (failsAtOnce) {
        sent.push_back({request, {}, true});
        reply(std::unexpected(FanHelperTransportFailure::failed));
        return;
    }
    // Any other request waits unanswered until the test calls `answer`.
    sent.push_back({request, std::move(reply)});
}

// Blocking sends are logged in `waited` only, never in `sent`, and every call returns the same
// `waitReply`.
std::optional<FanHelperReply> FakeSession::sendAndWait(const FanHelperRequest& request) {
    waited.push_back(describe(request));
    return waitReply;
}

std::vector<std::string> FakeSession::requests() const {
    std::vector<std::string> texts;
    for (const Sent& each : sent)
        texts.push_back(describe(each.request));
    return texts;
}

bool FakeSession::answer(Result result) {
    for (Sent& each : sent) {
        if (each.answered) continue;
        // The mark is set before the reply runs, so an `answer` called from inside the reply moves
        // on to the next request.
        each.answered = true;
        // The reply may send more: call a copy, the list may grow.
        const auto reply = each.reply;
        reply(std::move(result));
        return true;
    }
    return false;
}

void FakeSession::answerAllOK() {
    // The index loop reads size() on every pass, so requests that replies send during the loop are
    // answered too. Each pass answers sent[i], since all earlier requests are answered by then.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i].answered) continue;
        const bool hello = std::holds_alternative<FanHelperCommand::Hello>(sent[i].request.command.value());
        // A hello gets the reply hello("1.0", 2), and every other request gets ok(30).
        answer(hello ? FanHelperReply::hello("1.0", 2) : FanHelperReply::ok(30));
    }
}

std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> FakeConnector::connect(
    std::function<void()> onClose) {
    // The attempt counter also grows on failed connects, so tests can count retries.
    ++attempts;
    if (!available) return std::unexpected(FanHelperConnectError::unavailable);
    auto session = std::make_shared<FakeSession>();
    // The controller's close callback is kept on the session, so a test can call it to simulate
    // the helper going away.
    session->onClose = std::move(onClose);
    // Preparing before the return lets a test set, for example, `failsAtOnce` before the
    // controller sends anything.
    if (prepare) prepare(*session);
    sessions.push_back(session);
    return session;
}

// Requests come session by session in creation order, each session's in send order.
std::vector<std::string> FakeConnector::allRequests() const {
    std::vector<std::string> texts;
    for (const auto& session : sessions)
        for (const std::string& text : session->requests())
            texts.push_back(text);
    return texts;
}

FanControlKeys fanControlTestKeys() {
    return {"preferences.fans.control.enabled", "preferences.fans.helper.registeredVersion",
            "fanManualControlEngaged", "preferences.fans.customCurves", "preferences.fans.gpuTrigger"};
}

FanReading fanReading(int index, std::optional<double> minimum, std::optional<double> maximum,
                      std::optional<FanMode> mode) {
    FanReading reading;
    reading.index = index;
    // Every reading made here reports 1500 rpm, both current and target.
    reading.rpm = 1500;
    reading.minimumRPM = minimum;
    reading.maximumRPM = maximum;
    reading.targetRPM = 1500;
    reading.mode = mode;
    return reading;
}

// Each call replaces any earlier controller, and the new one reads the defaults as they are at
// this moment.
FanControlController& FanControlHarness::make() {
    controller = std::make_unique<FanControlController>(FanControlDependencies{
        .registration = registration,
        .connector = connector,
        .defaults = &defaults,
        .keys = keys,
        .appVersion = appVersion,
        .chipIsVerified = chipIsVerified,
        .machineHasFans = machineHasFans,
        .signedWithDeveloperID =
            [this] {
                // Every question about the signature is counted, so tests can see whether and how
                // often the controller asked.
                ++signatureQuestions;
                return signedWithDeveloperID;
            },
        .now = [this] { return main.now(); },
        .pause = [this](Duration duration) -> Task<void> {
            pauses.push_back(duration);
            return [](Duration) -> Task<void> { co_return; }(duration);
        },
        .main = &main,
    });
    controller->setOnChange([this] { ++changes; });
    return *controller;
}

FanControlController& FanControlHarness::makeReady(std::vector<FanReading> fans) {
    (void)defaults.setBool(keys.enabled, true);
    (void)defaults.setObject(keys.registeredVersion, DefaultsValue(appVersion));
    registration->currentStatus = FanHelperRegistrationStatus::enabled;
    make();
    controller->update(fans);
    // The counter is reset so a test counts only the changes that its own steps cause.
    changes = 0;
    return *controller;
}

std::optional<std::string> FanControlHarness::storedText(const std::string& key) const {
    const auto data = defaults.data(key);
    // There is no text when the key holds no data.
    if (!data) return std::nullopt;
    return std::string(data->bytes.begin(), data->bytes.end());
}

}  // namespace varnel::testing
