#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FanHelper/HelperFanController.h"
#include "FanHelper/HelperFanControllerEffects.h"
#include "Sensors/Access/FanSMC.h"

namespace varnel::test {

/// Effects that record what the controller asked for: every log event, every arm and cancel as a
/// text ("arm lease 30", "cancel idle"), the timers running now, and the calls to leave.
class RecordingEffects final : public HelperFanControllerEffects {
public:
    void arm(FanTimer timer, Duration delay) override;
    void cancel(FanTimer timer) override;
    void record(const FanLog& log) override { logs.push_back(log); }
    void leave() override { ++leaves; }

    /// The log's lines, in order.
    std::vector<std::string> lines() const;
    bool running(FanTimer timer) const { return armed[static_cast<int>(timer)]; }

    std::vector<FanLog> logs;
    std::vector<std::string> timerCalls;
    bool armed[3] = {false, false, false};
    int leaves = 0;
};

/// A controller over `smc` with recording effects, a virtual monotonic clock and a sleep that
/// advances it.
struct ControllerRig {
    ControllerRig(FanSMC& smc, std::string chip, std::optional<FanWriteProcedure> procedure);

    /// Sends `command` with protocol version 2 and a user at the console.
    FanHelperReply send(const FanHelperCommand& command, std::uint64_t session = 1, bool console = true);
    FanHelperReply fixed(int fan, float rpm, std::uint64_t session = 1);
    FanHelperReply automatic(int fan, std::uint64_t session = 1);
    void advance(std::chrono::duration<double> by) {
        now += std::chrono::duration_cast<HelperFanController::Clock::duration>(by);
    }

    RecordingEffects effects;
    HelperFanController::Clock::time_point now{std::chrono::hours(1)};
    std::vector<double> sleeps;
    HelperFanController controller;
};

FanHelperReply ok(std::uint8_t lease);
FanHelperReply failure(FanHelperError error);

}  // namespace varnel::test

namespace varnel {
/// Replies as text in test failures: "ok(30)", "failure(smcError(code: 241))", "hello(1.4.0, 2)".
void PrintTo(const FanHelperReply& reply, std::ostream* out);
}  // namespace varnel
