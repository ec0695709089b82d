// The desktop-entry icon source on fixture trees.
#include "Platform/Linux/Desktop/LinuxAppIconSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace varnel {
namespace linux_app_icon_source_tests {

namespace fs = std::filesystem;

// A fixture tree: data folders with applications and icons, and a /proc with a few processes.
class LinuxAppIconSourceTest : public ::testing::Test {
protected:
    // The "home" tree comes before "system" in the folders given at source(), so home's
    // org.example.Editor entry shadows the system one whose Icon is "shadowed".
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("varnel-icons-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        write("home/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nExec=edit %F\nIcon=org.example.Editor\n");
        write("home/icons/hicolor/48x48/apps/org.example.Editor.png", "png");
        write("system/applications/org.example.Editor.desktop", "[Desktop Entry]\nIcon=shadowed\n");
        // The entry sits in the "tools" subfolder, so its id is expected as "tools-viewer". Its
        // Icon is an absolute path, which is returned as is.
        write("system/applications/tools/viewer.desktop",
              "[Desktop Entry]\nExec=/opt/viewer/bin/view\nIcon=" + (root_ / "viewer.svg").string() + "\n");
        write("viewer.svg", "<svg/>");
        // The entry has an icon that could be found in pixmaps, yet Hidden=true makes the cases
        // expect neither an id nor an icon.
        write("system/applications/gone.desktop", "[Desktop Entry]\nHidden=true\nExec=gone\nIcon=gone\n");
        write("system/pixmaps/gone.png", "png");
        write("system/applications/noicon.desktop", "[Desktop Entry]\nExec=noicon\n");
        write("system/applications/org.gnome.Terminal.desktop", "[Desktop Entry]\nExec=term\nIcon=term\n");
        write("system/icons/hicolor/scalable/apps/term.svg", "<svg/>");

        // Process 100 is found by its application unit although its program is bash. The others
        // carry cgroups that name no application, so their program must match an entry's Exec.
        // 101's "edit (deleted)" matches Exec=edit, 102 matches the viewer's absolute Exec, and
        // 105 matches Exec=noicon but gets no icon.
        process(100,
                "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                "app-gnome-org.gnome.Terminal-4711.scope\n",
                "/usr/bin/bash");
        process(101, "0::/user.slice/user-1000.slice/session-2.scope\n", "/usr/local/bin/edit (deleted)");
        process(102, "0::/\n", "/opt/viewer/bin/view");
        process(103, "0::/\n", "/usr/bin/view");  // same name, another file: not the viewer
        process(104, "0::/\n", "/usr/bin/gone");
        process(105, "12:pids:/\n0::/init.scope\n", "/usr/bin/noicon");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& path, const std::string& text) {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    void process(int pid, const std::string& cgroup, const std::string& exe) {
        write("proc/" + std::to_string(pid) + "/cgroup", cgroup);
        // The link's target need not exist; like /proc's exe link, it only carries the program
        // path text, including a " (deleted)" suffix.
        fs::create_symlink(exe, root_ / "proc" / std::to_string(pid) / "exe");
    }
    LinuxAppIconSource source() {
        return LinuxAppIconSource({root_ / "proc", {root_ / "home", root_ / "system"}});
    }

    fs::path root_;
};

TEST_F(LinuxAppIconSourceTest, ProcessesFindTheirEntryByUnitOrProgram) {
    LinuxAppIconSource icons = source();
    struct Case {
        std::int32_t pid;
        std::optional<std::string> id;
        std::optional<fs::path> icon;
    };
    const std::vector<Case> cases{
        {100, "org.gnome.Terminal", root_ / "system/icons/hicolor/scalable/apps/term.svg"},
        {101, "org.example.Editor", root_ / "home/icons/hicolor/48x48/apps/org.example.Editor.png"},
        {102, "tools-viewer", root_ / "viewer.svg"},
        {103, std::nullopt, std::nullopt},
        {104, std::nullopt, std::nullopt},  // its entry is hidden
        {105, "noicon", std::nullopt},
        {999, std::nullopt, std::nullopt},  // no such process
        {0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(icons.desktopID(c.pid), c.id) << c.pid;
        EXPECT_EQ(icons.processIcon(c.pid), c.icon) << c.pid;
    }
    // Eight cases with two lookups each build the entry index only once.
    EXPECT_EQ(icons.indexBuilds(), 1);
}

TEST_F(LinuxAppIconSourceTest, IdentifiersFindTheirEntryAndEarlierFoldersWin) {
    LinuxAppIconSource icons = source();
    EXPECT_EQ(icons.desktopFileIcon("org.example.Editor"),
              root_ / "home/icons/hicolor/48x48/apps/org.example.Editor.png");
    EXPECT_EQ(icons.desktopFileIcon("org.example.Missing"), std::nullopt);
    EXPECT_EQ(icons.desktopFileIcon("gone"), std::nullopt);
    EXPECT_EQ(icons.desktopFileIcon("../system/applications/gone"), std::nullopt);
    EXPECT_EQ(icons.desktopFileIcon(""), std::nullopt);

    // Indexed once per opening: a new entry shows only after forget().
    write("home/applications/org.example.New.desktop", "[Desktop Entry]\nIcon=term\n");
    // The index built by the lookups above does not see the new file, and only forget() drops it.
    EXPECT_EQ(icons.desktopFileIcon("org.example.New"), std::nullopt);
    icons.forget();
    EXPECT_EQ(icons.desktopFileIcon("org.example.New"),
              root_ / "system/icons/hicolor/scalable/apps/term.svg");
    // Two builds: one for the lookups before forget() and one after.
    EXPECT_EQ(icons.indexBuilds(), 2);
}

}  // namespace linux_app_icon_source_tests
}  // namespace varnel
