// The application's desktop as the program makes it: every service is there, and those given
// sources take them (the login item its autostart folder, the icons their data folders, the
// network cost its bus).
#include "Platform/Linux/Desktop/LinuxDesktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "App/TestSupport/QtTestApplication.h"
#include "Foundation/NotificationCenter.h"

namespace varnel {
namespace linux_desktop_tests {

namespace fs = std::filesystem;

// Points the autostart folder, proc, the data folders and the system bus of makeLinuxDesktop into
// one fresh temporary tree, then checks each service against it.
TEST(LinuxDesktop, EveryServiceIsMadeAndTakesItsSources) {
    testing::ensureApplication();
    // mkdtemp swaps the six trailing X's in place for a unique suffix and creates the folder, so
    // pattern then holds its real path; nullptr means it could not be made.
    std::string pattern = (fs::temp_directory_path() / "varnel-desktop-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "data/applications");
    std::ofstream(root / "data/applications/org.example.Viewer.desktop")
        << "[Desktop Entry]\nExec=view\nIcon=" << (root / "viewer.svg").string() << "\n";
    std::ofstream(root / "viewer.svg") << "<svg/>";
    fs::create_directories(root / "proc");

    NotificationCenter workspace, distributed, process;
    // The bus address names a socket that is never created, so nothing answers on it.
    Desktop desktop = makeLinuxDesktop({workspace, distributed, process},
                                       {.systemBus = "unix:path=" + (root / "no-bus").string(),
                                        .autostartFolder = root / "autostart",
                                        .proc = root / "proc",
                                        .dataFolders = std::vector<fs::path>{root / "data"}},
                                       {});

    // The centers are handed back by reference: the desktop must hold the very objects passed in,
    // compared by address.
    EXPECT_EQ(&desktop.centers.workspace, &workspace);
    EXPECT_EQ(&desktop.centers.distributed, &distributed);
    EXPECT_EQ(&desktop.centers.process, &process);
    ASSERT_NE(desktop.events, nullptr);
    ASSERT_NE(desktop.appearance, nullptr);
    ASSERT_NE(desktop.loginItem, nullptr);
    ASSERT_NE(desktop.appIcons, nullptr);
    ASSERT_NE(desktop.processMonitor, nullptr);
    ASSERT_NE(desktop.networkCost, nullptr);
    ASSERT_NE(desktop.networkChanges, nullptr);
    ASSERT_NE(desktop.updateProbes, nullptr);
    ASSERT_TRUE(desktop.helperRegistration);

    // Registering writes the entry into the autostart folder given above, and status then reports
    // it enabled.
    EXPECT_TRUE(desktop.loginItem->registerItem());
    EXPECT_TRUE(fs::exists(root / "autostart/com.ostrand.VarnelZuvuz.desktop"));
    EXPECT_EQ(desktop.loginItem->status(), LoginItemStatus::enabled);
    EXPECT_EQ(desktop.appIcons->desktopFileIcon("org.example.Viewer"), root / "viewer.svg");
    // Without NetworkManager on its bus the network counts as unmetered.
    EXPECT_FALSE(desktop.networkCost->isConstrainedOrExpensive());
    // Removes the whole tree, the autostart entry included.
    fs::remove_all(root);
}

}  // namespace linux_desktop_tests
}  // namespace varnel
