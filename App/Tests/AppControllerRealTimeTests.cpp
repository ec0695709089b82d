// The application controller on this machine's real readers, headless, until its histories hold a few
// readings (about six seconds; a loaded machine may take longer).
#include <gtest/gtest.h>
#include "App/AppController.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"

#include <functional>

#include "App/StatusItems/MenuBarController.h"
#include "App/TestSupport/QtTestApplication.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/RunLoop.h"

namespace varnel {
namespace app_controller_real_time_tests {

using namespace std::chrono_literals;

// Waits on a real run loop until the CPU model has data, both live histories hold three readings
// and a process list exists. Sixty seconds is the limit.
TEST(AppControllerRealTime, HeadlessRunFillsTheModelsAndHistoriesFromRealReaders) {
    testing::ensureApplication();
    RunLoop main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    LaunchOptions options;
    options.headless = true;
    options.modules = std::vector<ModuleKind>{ModuleKind::cpu, ModuleKind::memory, ModuleKind::disks};
    // Asks for detail and processes as well as the menu bar and disk space, so the process list
    // the wait looks for gets read.
    options.headlessDemand = Demand{Demand::menuBar, Demand::diskSpace, Demand::detail, Demand::processes};
    AppController app(options, main, makeLinuxDesktop({workspace, distributed, process}), &defaults);
    app.start();
    // A headless run makes no menu bar entry even after start.
    EXPECT_TRUE(app.menuBar().entries().empty());
    const auto filled = [&app] {
        return app.model().cpu.hasData() && app.store().cpuHistory().live().count() >= 3 &&
               app.store().memoryHistory().live().count() >= 3 && app.store().processes().has_value();
    };
    // Bounds the wait, so a machine whose readers never fill the histories still ends the loop,
    // and the expectations below report what is missing.
    const ContinuousInstant giveUp = main.now() + 60s;
    // Captures itself by reference, so it can reschedule itself every half second until the
    // condition holds or the limit passes; the bool argument is not used.
    std::function<void(bool)> check = [&](bool) {
        if (filled() || main.now() >= giveUp)
            main.stop();
        else
            main.scheduleAt(main.now() + 500ms, 0s, check);
    };
    main.scheduleAt(main.now() + 500ms, 0s, check);
    main.run();
    // Runs before the expectations; they repeat the wait's condition, so a run that stopped at the
    // limit fails here and shows which part was short.
    app.shutdown();

    EXPECT_TRUE(app.model().cpu.hasData());
    // Also checks the memory total, which the wait condition does not include.
    EXPECT_GT(app.model().memory.totalBytes(), 0);
    EXPECT_GE(app.store().cpuHistory().live().count(), 3);
    EXPECT_GE(app.store().memoryHistory().live().count(), 3);
    EXPECT_TRUE(app.store().processes().has_value());
}

}  // namespace app_controller_real_time_tests
}  // namespace varnel
