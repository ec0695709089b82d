// One run per session: a later run hands over to the first through a private session bus, or
// through the lock and socket in a runtime folder where there is no bus.
#include "App/System/SingleInstance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "App/System/Tests/Support/PrivateBus.h"
#include "Foundation/Diagnostics.h"

namespace varnel {
namespace single_instance_real_time_tests {

using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;
using testing::PrivateBus;
using testing::pumpUntil;

/// A later run's claim on another thread, while this one answers through its event loop.
Outcome claimAlongside(std::function<Outcome()> claim) {
    std::future<Outcome> later = std::async(std::launch::async, std::move(claim));
    std::vector<std::string> unused;
    EXPECT_TRUE(pumpUntil(
        nullptr, unused, [&] { return later.wait_for(0s) == std::future_status::ready; }, 20s));
    return later.get();
}

struct RuntimeFolder {
    std::filesystem::path path;
    RuntimeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-instance-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~RuntimeFolder() { std::filesystem::remove_all(path); }
};

TEST(SingleInstanceRealTimeTests, WithoutABusTheLockInTheRuntimeFolderHandsOver) {
    testing::ensureApplication();
    RuntimeFolder folder;
    DiagnosticsRecorder said;
    int opened = 0;
    {
        SingleInstance first(std::nullopt, folder.path, Diagnostics::discarding());
        first.onOpenSettings = [&] { ++opened; };
        ASSERT_EQ(first.claim(), Outcome::first);
        EXPECT_TRUE(std::filesystem::exists(folder.path / SingleInstance::socketName));
        // Twice: each later run is answered, each asks once.
        for (int run = 1; run <= 2; ++run) {
            EXPECT_EQ(claimAlongside([&] {
                          return SingleInstance(std::nullopt, folder.path, said.diagnostics()).claim(5s);
                      }),
                      Outcome::handedOver);
            EXPECT_EQ(opened, run);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path / SingleInstance::socketName));
    // The first is gone: the next run is the first again.
    SingleInstance next(std::nullopt, folder.path, Diagnostics::discarding());
    EXPECT_EQ(next.claim(), Outcome::first);
    // A run holding the lock that never answers (its event loop does not turn): the later one says so.
    EXPECT_EQ(SingleInstance(std::nullopt, folder.path, said.diagnostics()).claim(300ms), Outcome::noAnswer);
    const std::vector<std::string> lines = said.messages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "already running: the running program opens its settings window");
    EXPECT_EQ(lines[2], "already running, but the running program did not answer");
}

TEST(SingleInstanceRealTimeTests, NeitherBusNorRuntimeFolderLeavesEveryRunUnguarded) {
    DiagnosticsRecorder said;
    EXPECT_EQ(SingleInstance(std::nullopt, std::nullopt, said.diagnostics()).claim(), Outcome::unguarded);
    EXPECT_EQ(said.messages().size(), 1u);
}

TEST(SingleInstanceRealTimeTests, OnTheSessionBusTheNameHandsOver) {
    PrivateBus bus;
    if (bus.address.empty()) GTEST_SKIP() << "needs dbus-daemon";
    RuntimeFolder folder;
    int opened = 0;
    {
        SingleInstance first(bus.connect("first"), folder.path, Diagnostics::discarding());
        first.onOpenSettings = [&] { ++opened; };
        ASSERT_EQ(first.claim(), Outcome::first);
        // The bus decides, not the folder: no lock taken there.
        EXPECT_FALSE(std::filesystem::exists(folder.path / SingleInstance::socketName));
        EXPECT_EQ(
            claimAlongside([&] {
                return SingleInstance(bus.connect("later"), folder.path, Diagnostics::discarding()).claim(5s);
            }),
            Outcome::handedOver);
        EXPECT_EQ(opened, 1);
        // This thread does not answer while it waits itself.
        EXPECT_EQ(SingleInstance(bus.connect("stuck"), folder.path, Diagnostics::discarding()).claim(300ms),
                  Outcome::noAnswer);
    }
    // The name goes with the first run.
    std::vector<std::string> unused;
    bool claimed = false;
    std::unique_ptr<SingleInstance> next;
    EXPECT_TRUE(pumpUntil(nullptr, unused, [&] {
        next.reset();
        next = std::make_unique<SingleInstance>(bus.connect("next"), folder.path, Diagnostics::discarding());
        claimed = next->claim(300ms) == Outcome::first;
        return claimed;
    }));
}

}  // namespace single_instance_real_time_tests
}  // namespace varnel
