/*
 * Implements the rig's recording effects and a controller rig that drives HelperFanController on a
 * virtual clock, plus reply printing for failed tests. RecordingEffects keeps each timer's running
 * flag in an array indexed by the FanTimer value and appends one text per arm or cancel.
 * ControllerRig gives the controller lambdas capturing this: the clock returns now, and the sleep
 * records its length and advances now, so controller pauses take no real time.
 */
#include "FanHelper/Tests/Support/HelperFanControllerRig.h"

namespace varnel::test {

namespace {
// The empty text covers values outside the enum's three cases.
const char* timerName(FanTimer timer) {
    switch (timer) {
        case FanTimer::lease:
            return "lease";
        case FanTimer::thermal:
            return "thermal";
        case FanTimer::idle:
            return "idle";
    }
    return "";
}
}  // namespace

void RecordingEffects::arm(FanTimer timer, Duration delay) {
    armed[static_cast<int>(timer)] = true;
    // The delay is written as a count of Duration's own unit, truncated to int.
    timerCalls.push_back(std::string("arm ") + timerName(timer) + " " +
                         std::to_string(static_cast<int>(delay.count())));
}

void RecordingEffects::cancel(FanTimer timer) {
    armed[static_cast<int>(timer)] = false;
    timerCalls.push_back(std::string("cancel ") + timerName(timer));
}

std::vector<std::string> RecordingEffects::lines() const {
    std::vector<std::string> texts;
    for (const FanLog& log : logs)
        texts.push_back(log.text());
    return texts;
}

// effects and now are declared before controller, so they exist when the controller is built with
// references to them.
ControllerRig::ControllerRig(FanSMC& smc, std::string chip, std::optional<FanWriteProcedure> procedure)
    : controller(
          smc, effects, [this] { return now; },
          [this](std::chrono::duration<double> pause) {
              sleeps.push_back(pause.count());
              advance(pause);
          },
          "1.4.0", std::move(chip), std::move(procedure)) {}

FanHelperReply ControllerRig::send(const FanHelperCommand& command, std::uint64_t session, bool console) {
    // Every command goes out as protocol version 2.
    return controller.handleFanCommand(2, command, session, console);
}

FanHelperReply ControllerRig::fixed(int fan, float rpm, std::uint64_t session) {
    return send(FanHelperCommand::setFan(static_cast<std::uint8_t>(fan), FanModeRequest::fixed(rpm)),
                session);
}

FanHelperReply ControllerRig::automatic(int fan, std::uint64_t session) {
    return send(FanHelperCommand::setFan(static_cast<std::uint8_t>(fan), FanModeRequest::automatic()),
                session);
}

// Shorthands for expected replies in assertions.
FanHelperReply ok(std::uint8_t lease) { return FanHelperReply::ok(lease); }
FanHelperReply failure(FanHelperError error) { return FanHelperReply::failure(error); }

}  // namespace varnel::test

namespace varnel {

// A reply that is neither Hello nor Ok is taken to be a Failure.
void PrintTo(const FanHelperReply& reply, std::ostream* out) {
    if (const auto* hello = std::get_if<FanHelperReply::Hello>(&reply.value())) {
        *out << "hello(" << hello->helperVersion << ", " << hello->protocolVersion;
        if (hello->fans)
            *out << ", " << static_cast<int>(hello->fans->count) << " fan(s)"
                 << (hello->fans->manualControl ? ", driven" : ", not driven");
        *out << ")";
    } else if (const auto* ok = std::get_if<FanHelperReply::Ok>(&reply.value())) {
        *out << "ok(" << static_cast<int>(ok->leaseSeconds) << ")";
    } else {
        *out << "failure(" << logText(std::get<FanHelperReply::Failure>(reply.value()).error) << ")";
    }
}

}  // namespace varnel
