// The helpers' registration over varnel-services' control socket, against the real supervisor.
#include "Platform/Service/Supervisor/SupervisorHelperRegistration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "FanHelperProtocol/FanHelperRequest.h"
#include "Platform/Service/Supervisor/Tests/Support/SupervisedHelper.h"

namespace varnel {
namespace supervisor_helper_registration_real_time_tests {

namespace fs = std::filesystem;
using testing::fanService;
using testing::MainThread;
using testing::SupervisedHelper;
using Status = HelperServiceStatus;

// The supervisor's answers are awaited long, so that a loaded machine's slow answer is never taken
// for none (the program's own deadline is a second, on its main thread).
constexpr std::chrono::seconds patient{20};

// The status follows root's decisions: not registered, then awaiting approval after registering,
// enabled on approve, denied on deny.
TEST(SupervisorHelperRegistrationRealTimeTests, StatusesAndCodesAsRootDecides) {
    // false keeps the fan helper unapproved, so registration starts from nothing.
    SupervisedHelper supervisor(false);
    MainThread main;
    SupervisorHelperRegistration registration(main.loop, supervisor.controlSocket(),
                                              Diagnostics::discarding(), patient);

    EXPECT_EQ(registration.status(fanService), Status::notRegistered);
    // Registering succeeds with an empty outcome even though root has yet to approve; the status
    // below shows the pending request.
    EXPECT_EQ(registration.registerService(fanService), HelperRegistration::Outcome());
    EXPECT_EQ(registration.status(fanService), Status::requiresApproval);
    ASSERT_EQ(supervisor.command("approve"), 0);
    EXPECT_EQ(registration.status(fanService), Status::enabled);

    ASSERT_EQ(supervisor.command("deny"), 0);
    EXPECT_EQ(registration.status(fanService), Status::denied);
    // Once root has denied, registering again is refused with deniedByUser rather than reported as
    // pending.
    EXPECT_EQ(registration.registerService(fanService),
              std::unexpected(HelperRegistrationError::deniedByUser));
    // Asking again is a new request root may approve.
    registration.openSystemSettings(fanService);
    // The main loop runs for 200 ms so that what openSystemSettings posts to the main executor is
    // carried out before root approves.
    main.runFor(std::chrono::milliseconds(200));
    ASSERT_EQ(supervisor.command("approve"), 0);
    EXPECT_EQ(registration.status(fanService), Status::enabled);

    // The "untrusted" service's executable is writable by others, so the supervisor refuses it as
    // an invalid signature and never records it.
    EXPECT_EQ(registration.registerService("untrusted"),
              std::unexpected(HelperRegistrationError::invalidSignature));
    EXPECT_EQ(registration.status("untrusted"), Status::notRegistered);
    // A name the supervisor does not serve at all is notFound, unlike a known service that is
    // simply unregistered.
    EXPECT_EQ(registration.status("com.example.none"), Status::notFound);
    // Registering that unknown name fails with the bare code 2 rather than a named error.
    EXPECT_EQ(registration.registerService("com.example.none"), std::unexpected(2));

    // Unregistering succeeds and takes the service back to notRegistered.
    EXPECT_EQ(registration.unregister(fanService), HelperRegistration::Outcome());
    EXPECT_EQ(registration.status(fanService), Status::notRegistered);
}

// Root's command as the running supervisor tells it: its own full path and, as its configuration
// is not the default one, that file; run as given, it approves the service.
TEST(SupervisorHelperRegistrationRealTimeTests, RootsCommandIsTheRunningSupervisorsAndRunsAsGiven) {
    SupervisedHelper supervisor(false);
    MainThread main;
    SupervisorHelperRegistration registration(main.loop, supervisor.controlSocket(),
                                              Diagnostics::discarding(), patient);
    // The service is registered first, so the running supervisor knows it and answers with its own
    // command.
    EXPECT_EQ(registration.registerService(fanService), HelperRegistration::Outcome());
    const std::vector<std::string> command = registration.approveCommand(fanService);
    // Four items: the supervisor's canonical path, the verb, the service, and this test's
    // non-default configuration file.
    ASSERT_EQ(command.size(), 4u);
    EXPECT_EQ(command[0], fs::canonical(VARNEL_SERVICES_EXECUTABLE).string());
    EXPECT_EQ(command[1], "approve");
    EXPECT_EQ(command[2], fanService);
    EXPECT_EQ(command[3], supervisor.path("services.json"));
    // The command is spawned with its first item as the program and the rest as arguments; exit
    // status 0 means root's approval took effect.
    ASSERT_EQ(testing::waitFor(
                  testing::spawn(command[0], std::vector<std::string>(command.begin() + 1, command.end()))),
              0);
    EXPECT_EQ(registration.status(fanService), Status::enabled);

    // A service it doesn't have, or no supervisor at all: the one the package installs.
    EXPECT_EQ(registration.approveCommand("com.example.none"),
              (std::vector<std::string>{installedSupervisor(), "approve", "com.example.none"}));
    EXPECT_TRUE(installedSupervisor().ends_with("/libexec/varnel/varnel-services")) << installedSupervisor();
    ::varnel::testing::TemporaryFolder folder;
    // A socket path in an empty folder has no supervisor behind it, and the default answer
    // deadline is used.
    SupervisorHelperRegistration nobody(main.loop, (folder.path() / "services.sock").string(),
                                        Diagnostics::discarding());
    EXPECT_EQ(nobody.approveCommand(fanService),
              (std::vector<std::string>{installedSupervisor(), "approve", fanService}));
}

// Unregistering while the helper runs answers only after the helper process has ended, and the
// answer arrives on the main executor's thread.
TEST(SupervisorHelperRegistrationRealTimeTests, UnregisterAndWaitAnswersOnTheMainExecutorOnceTheHelperEnded) {
    SupervisedHelper supervisor;
    MainThread main;
    SupervisorHelperRegistration registration(main.loop, supervisor.controlSocket(),
                                              Diagnostics::discarding(), patient);
    {
        // A session makes the supervisor start the helper.
        HelperConnector connector(main.loop, supervisor.socket(), Diagnostics::discarding());
        // The session lives only inside this block, so it is closed before unregistering; the
        // hello request is what makes the supervisor start the helper.
        auto session = connector.connect({});
        ASSERT_TRUE(session);
        ASSERT_TRUE((*session)->sendAndWait(FanHelperRequest(FanHelperCommand::hello()).toMessage()));
    }
    // The supervisor's log shows exactly one helper start, whose pid is checked for below.
    ASSERT_EQ(supervisor.helperPids().size(), 1u);
    std::optional<HelperRegistration::Outcome> outcome;
    registration.unregisterAndWait(fanService, [&](HelperRegistration::Outcome result) {
        EXPECT_TRUE(main.onThisThread());
        outcome = result;
    });
    // The callback is not called synchronously; it waits until the main loop runs.
    EXPECT_FALSE(outcome);
    // runUntil gives up after 10 s, so an answer that never comes fails the check below instead of
    // hanging.
    main.runUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(outcome, std::optional(HelperRegistration::Outcome()));
    // No /proc entry remains for the helper's pid, so its process has ended by the time the answer
    // came.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(supervisor.helperPids()[0])));
    EXPECT_EQ(registration.status(fanService), Status::notRegistered);
}

// With no supervisor listening, status is unknown rather than notRegistered, and every request
// fails as unreachable.
TEST(SupervisorHelperRegistrationRealTimeTests, NoSupervisorIsNeitherAStatusNorASuccess) {
    ::varnel::testing::TemporaryFolder folder;
    MainThread main;
    SupervisorHelperRegistration registration(main.loop, (folder.path() / "services.sock").string(),
                                              Diagnostics::discarding());
    EXPECT_EQ(registration.status(fanService), Status::unknown);
    EXPECT_EQ(registration.registerService(fanService),
              std::unexpected(HelperRegistrationError::unreachable));
    std::optional<HelperRegistration::Outcome> outcome;
    registration.unregisterAndWait(fanService, [&](HelperRegistration::Outcome result) { outcome = result; });
    // Even this immediate failure is delivered through the main executor, not from inside
    // unregisterAndWait.
    EXPECT_FALSE(outcome) << "it comes through the main executor";
    main.runUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(
        outcome,
        std::optional(HelperRegistration::Outcome(std::unexpected(HelperRegistrationError::unreachable))));
}

}  // namespace supervisor_helper_registration_real_time_tests
}  // namespace varnel
