/*
 * Tests ServiceFanHelperRegistration, which puts fan control's registration interface over the
 * system's per-service registration. A scripted system records each call with the service name it
 * received and returns whatever status or outcome the test set. One test checks how system
 * statuses and error codes turn into fan control's own. The other checks that unregisterAndWait
 * resumes its coroutine only once the system calls the completion it was handed.
 */
#include "Fans/ServiceFanHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace service_fan_helper_tests {

/// The system's registration as a script: the status and outcomes it gives, the calls it got.
class ScriptedRegistration final : public HelperRegistration {
public:
    // Every status call returns this value until the test changes it.
    HelperServiceStatus nextStatus = HelperServiceStatus::notRegistered;
    // A default Outcome counts as success, as the registration after `nextOutcome = {}` shows.
    Outcome nextOutcome;
    std::vector<std::string> calls;
    // The system's completion is held here, so the test decides when unregistering has finished.
    std::function<void(Outcome)> pendingWait;

    HelperServiceStatus status(const std::string& service) override {
        calls.push_back("status " + service);
        return nextStatus;
    }
    Outcome registerService(const std::string& service) override {
        calls.push_back("register " + service);
        return nextOutcome;
    }
    Outcome unregister(const std::string& service) override {
        calls.push_back("unregister " + service);
        return nextOutcome;
    }
    // It does not call `done`, so the awaiting coroutine stays suspended until the test calls
    // pendingWait.
    void unregisterAndWait(const std::string& service, std::function<void(Outcome)> done) override {
        calls.push_back("unregisterAndWait " + service);
        pendingWait = std::move(done);
    }
    void openSystemSettings(const std::string& service) override { calls.push_back("settings " + service); }
};

TEST(ServiceFanHelperTests, StatusesAndCodesBecomeFanControlsOwn) {
    ScriptedRegistration system;
    ServiceFanHelperRegistration registration(system, "com.ostrand.VarnelZuvuz.helper");
    using Status = FanHelperRegistrationStatus;
    const std::pair<HelperServiceStatus, Status> statuses[] = {
        {HelperServiceStatus::notRegistered, Status::notRegistered},
        {HelperServiceStatus::enabled, Status::enabled},
        {HelperServiceStatus::requiresApproval, Status::requiresApproval},
        {HelperServiceStatus::notFound, Status::notFound},
        {HelperServiceStatus::denied, Status::denied},
        // What the system reports beyond the four reads as not registered.
        {HelperServiceStatus::unknown, Status::notRegistered},
    };
    // The expected status changes on every pass, so the registration must ask the system each time
    // instead of keeping an earlier answer.
    for (const auto& [system_status, expected] : statuses) {
        system.nextStatus = system_status;
        EXPECT_EQ(registration.status(), expected);
    }
    // Only codes 3 and 11 get their own errors, and every other code becomes `other`. Registering
    // and unregistering share this mapping.
    const std::pair<std::int64_t, FanHelperRegistrationError> codes[] = {
        {3, FanHelperRegistrationError::invalidSignature},
        {11, FanHelperRegistrationError::deniedByUser},
        {1, FanHelperRegistrationError::other},
        {2, FanHelperRegistrationError::other},
        {5, FanHelperRegistrationError::other},
    };
    for (const auto& [code, expected] : codes) {
        system.nextOutcome = std::unexpected(code);
        EXPECT_EQ(registration.registerHelper(), std::unexpected(expected)) << code;
        EXPECT_EQ(registration.unregister(), std::unexpected(expected)) << code;
    }
    system.nextOutcome = {};
    EXPECT_TRUE(registration.registerHelper());
    registration.openSystemSettings();
    // This shows that the name given to the constructor is the one passed to the system.
    EXPECT_EQ(system.calls.back(), "settings com.ostrand.VarnelZuvuz.helper");
}

TEST(ServiceFanHelperTests, UnregisterAndWaitResumesOnlyWhenTheSystemLetTheHelperGo) {
    ScriptedRegistration system;
    ServiceFanHelperRegistration registration(system, "com.ostrand.VarnelZuvuz.helper");
    ManualExecutor main;
    bool finished = false;
    // The references are coroutine parameters, not captures. A lambda's captures die with the
    // temporary lambda, while parameters are stored in the coroutine frame.
    auto handle = spawn(main, [](ServiceFanHelperRegistration& helper, bool& done) -> Task<void> {
        co_await helper.unregisterAndWait();
        done = true;
    }(registration, finished));
    // Running the executor starts the task, and it suspends inside unregisterAndWait with its
    // completion stored.
    main.runUntilIdle();
    ASSERT_TRUE(system.pendingWait);
    EXPECT_FALSE(finished);
    // The completion is posted as an executor job, and the next runUntilIdle runs it and the
    // resumption it leads to.
    main.post([&] { system.pendingWait({}); });
    main.runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(handle.isFinished());
}

}  // namespace service_fan_helper_tests
}  // namespace varnel
