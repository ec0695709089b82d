/*
 * Tests the measurement run's no-op fan helper types through their interfaces: `NoRegistration`
 * stays `notRegistered`, refuses `registerHelper` with `other`, succeeds at `unregister` and
 * finishes `unregisterAndWait` on the first run; `NoConnector` fails every `connect` with
 * `unavailable` and never calls the close callback.
 */
#include "App/Fans/MeasurementFanControl.h"

#include <gtest/gtest.h>

#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace measurement_fan_control_tests {

TEST(MeasurementFanControl, NoRegistrationNeverRegisters) {
    MeasurementFanControl::NoRegistration registration;
    FanHelperRegistration& any = registration;
    EXPECT_EQ(any.status(), FanHelperRegistrationStatus::notRegistered);
    EXPECT_EQ(any.registerHelper(), std::unexpected(FanHelperRegistrationError::other));
    EXPECT_EQ(any.status(), FanHelperRegistrationStatus::notRegistered);
    EXPECT_TRUE(any.unregister());
    any.openSystemSettings();

    // unregisterAndWait finishes at its first step.
    ManualExecutor main;
    bool finished = false;
    auto waiting = [&any, &finished]() -> Task<void> {
        co_await any.unregisterAndWait();
        finished = true;
    };
    // The manual executor runs the task only inside `runUntilIdle`, so `finished` proves the wait
    // completed within that single drain.
    TaskHandle handle = spawn(main, waiting());
    main.runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(handle.isFinished());
}

TEST(MeasurementFanControl, NoConnectorFailsEveryCallAndNeverCloses) {
    MeasurementFanControl::NoConnector connector;
    FanHelperConnector& any = connector;
    int closes = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The close callback would count if any session were made; none is, on any attempt.
        const auto session = any.connect([&closes] { ++closes; });
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error(), FanHelperConnectError::unavailable);
    }
    EXPECT_EQ(closes, 0);
}

}  // namespace measurement_fan_control_tests
}  // namespace varnel
