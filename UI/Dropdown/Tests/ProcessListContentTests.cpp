// What a process list shows, the icon caches' one question per pid and identifier, and the
// desktop-entry icon source on fixture trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include "UI/Dropdown/AppIconCaches.h"
#include "UI/Dropdown/DesktopEntry.h"
#include "UI/Dropdown/LinuxAppIconSource.h"
#include "UI/Dropdown/ProcessListFigures.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

ProcessUsage process(std::int32_t pid, std::string name = "proc") {
    ProcessUsage usage;
    usage.pid = pid;
    usage.name = std::move(name);
    return usage;
}

const FigureColumns columns{{"Read", {}}, {"Write", {}}, {"999 MB/s"}};

TEST(ProcessListContent, HeaderRowsAndPlaceholderOfEachList) {
    const ProcessListFigures one = ProcessListFigures::one([](const ProcessUsage&) { return "1 %"; });
    const ProcessListFigures two = ProcessListFigures::two(
        columns, [](const ProcessUsage&) { return std::pair<std::string, std::string>{}; });
    const ProcessList three = makeProcessList({process(3), process(1), process(2)});
    struct Case {
        const char* name;
        ProcessList processes;
        int limit;
        std::size_t rows;
        bool header;
        std::optional<std::string> placeholder;
    };
    const std::vector<Case> cases{
        {"none", nullptr, 5, 0, false, "No data yet"},
        {"empty", makeProcessList({}), 5, 0, false, "No notable activity"},
        {"limit 0", three, 0, 0, true, std::nullopt},
        {"negative limit", three, -2, 0, true, std::nullopt},
        {"fewer than the limit", three, 5, 3, true, std::nullopt},
        {"more than the limit", three, 2, 2, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcessListContent::rows(c.processes, c.limit).size(), c.rows);
        EXPECT_EQ(ProcessListContent::showsHeader(c.processes, two), c.header);
        EXPECT_FALSE(ProcessListContent::showsHeader(c.processes, one));
        EXPECT_EQ(ProcessListContent::placeholder(c.processes), c.placeholder);
    }
    // The first rows, in the order given.
    const auto rows = ProcessListContent::rows(three, 2);
    EXPECT_EQ(rows[0].pid, 3);
    EXPECT_EQ(rows[1].pid, 1);
}

TEST(ProcessListContent, GroupCountIsSpokenWithThePluralOfItsCount) {
    EXPECT_EQ(ProcessListContent::groupCountLabel(1), "1 process");
    EXPECT_EQ(ProcessListContent::groupCountLabel(2), "2 processes");
    EXPECT_EQ(ProcessListContent::groupCountLabel(12), "12 processes");
}

// An icon source that counts its questions; "images" are the strings it answers.
struct CountingSource {
    std::map<std::int32_t, std::optional<std::string>> processes;
    std::map<std::string, std::optional<std::string>> bundles;
    std::map<std::int32_t, int> pidQuestions;
    std::map<std::string, int> bundleQuestions;

    std::optional<std::string> processIcon(std::int32_t pid) {
        ++pidQuestions[pid];
        const auto found = processes.find(pid);
        return found == processes.end() ? std::nullopt : found->second;
    }
    std::optional<std::string> bundleIcon(std::string_view id) {
        ++bundleQuestions[std::string(id)];
        const auto found = bundles.find(std::string(id));
        return found == bundles.end() ? std::nullopt : found->second;
    }
};

struct Caches {
    CountingSource source;
    AppIconCaches<std::string> caches;
    std::optional<std::string> icon(std::optional<std::int32_t> pid, std::optional<std::string> bundle) {
        return caches.icon(
            pid, bundle, [this](std::int32_t p) { return source.processIcon(p); },
            [this](std::string_view b) { return source.bundleIcon(b); });
    }
};

TEST(AppIconCaches, EachPidAndIdentifierIsAskedOnceUntilReleasedFailuresIncluded) {
    Caches c;
    c.source.processes[10] = "terminal";
    c.source.bundles["org.example.Editor"] = "editor";
    for (int redraw = 0; redraw < 3; ++redraw) {
        EXPECT_EQ(c.icon(10, std::nullopt), "terminal");
        EXPECT_EQ(c.icon(11, std::nullopt), std::nullopt);                // no application: remembered
        EXPECT_EQ(c.icon(12, "org.example.Editor"), "editor");            // the pid fails, the bundle answers
        EXPECT_EQ(c.icon(std::nullopt, "org.example.Editor"), "editor");  // the bundle alone
        EXPECT_EQ(c.icon(std::nullopt, "org.example.Missing"), std::nullopt);  // a remembered failure
        EXPECT_EQ(c.icon(std::nullopt, std::nullopt), std::nullopt);
    }
    EXPECT_EQ(c.source.pidQuestions, (std::map<std::int32_t, int>{{10, 1}, {11, 1}, {12, 1}}));
    EXPECT_EQ(c.source.bundleQuestions,
              (std::map<std::string, int>{{"org.example.Editor", 1}, {"org.example.Missing", 1}}));
    // A pid with an icon never asks for its bundle.
    EXPECT_EQ(c.icon(10, "org.example.Other"), "terminal");
    EXPECT_FALSE(c.source.bundleQuestions.contains("org.example.Other"));
    EXPECT_EQ(c.caches.pidCount(), 3u);

    // After a release the next opening asks again and sees a changed icon.
    c.caches.release();
    EXPECT_EQ(c.caches.pidCount() + c.caches.bundleCount(), 0u);
    c.source.processes[10] = "terminal-new";
    EXPECT_EQ(c.icon(10, std::nullopt), "terminal-new");
    EXPECT_EQ(c.source.pidQuestions[10], 2);
}

TEST(DesktopEntry, ParsesTheKeysOfItsOwnGroup) {
    const auto entry = parseDesktopEntry(
        "# comment\n[Desktop Action New]\nExec=other\nIcon=other\n\n[Desktop Entry]\nName=Editor\n"
        "Icon[de]=editor-de\nIcon = editor \nExec=env LANG=C \"/opt/my editor/bin/edit\" %F\nTryExec=edit\n"
        "Exec=second\nHidden=false\n[Desktop Action Open]\nIcon=action");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->icon, "editor");
    EXPECT_EQ(entry->exec, "env LANG=C \"/opt/my editor/bin/edit\" %F");
    EXPECT_EQ(entry->tryExec, "edit");
    EXPECT_FALSE(entry->hidden);
    EXPECT_EQ(execProgram(entry->exec), "/opt/my editor/bin/edit");
    EXPECT_FALSE(parseDesktopEntry("[Desktop Action X]\nIcon=x\n"));
    EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nHidden=true")->hidden);
    EXPECT_EQ(execProgram(""), "");
    EXPECT_EQ(execProgram("my\\ program --flag"), "my program");
}

TEST(DesktopEntry, DesktopIdsOfApplicationUnits) {
    struct Case {
        const char* unit;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases{
        {"app-gnome-org.gnome.Terminal-4711.scope", {"org.gnome.Terminal", "gnome-org.gnome.Terminal"}},
        {"app-firefox-12.scope", {"firefox"}},
        {"app-org.example.My\\x2dApp@1a2b.service", {"org.example.My-App"}},
        {"app-flatpak-org.example.App-99.scope", {"org.example.App", "flatpak-org.example.App"}},
        {"session-2.scope", {}},
        {"user@1000.service", {}},
        {"app.slice", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktopIDsOfUnit(c.unit), c.ids) << c.unit;
}

// A fixture tree: data folders with applications and icons, and a /proc with a few processes.
class LinuxAppIconSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("varnel-icons-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        write("home/applications/org.example.Editor.desktop",
              "[Desktop Entry]\nExec=edit %F\nIcon=org.example.Editor\n");
        write("home/icons/hicolor/48x48/apps/org.example.Editor.png", "png");
        write("system/applications/org.example.Editor.desktop", "[Desktop Entry]\nIcon=shadowed\n");
        write("system/applications/tools/viewer.desktop",
              "[Desktop Entry]\nExec=/opt/viewer/bin/view\nIcon=" + (root_ / "viewer.svg").string() + "\n");
        write("viewer.svg", "<svg/>");
        write("system/applications/gone.desktop", "[Desktop Entry]\nHidden=true\nExec=gone\nIcon=gone\n");
        write("system/pixmaps/gone.png", "png");
        write("system/applications/noicon.desktop", "[Desktop Entry]\nExec=noicon\n");
        write("system/applications/org.gnome.Terminal.desktop", "[Desktop Entry]\nExec=term\nIcon=term\n");
        write("system/icons/hicolor/scalable/apps/term.svg", "<svg/>");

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
    EXPECT_EQ(icons.indexBuilds(), 1);
}

TEST_F(LinuxAppIconSourceTest, IdentifiersFindTheirEntryAndEarlierFoldersWin) {
    LinuxAppIconSource icons = source();
    EXPECT_EQ(icons.bundleIcon("org.example.Editor"),
              root_ / "home/icons/hicolor/48x48/apps/org.example.Editor.png");
    EXPECT_EQ(icons.bundleIcon("org.example.Missing"), std::nullopt);
    EXPECT_EQ(icons.bundleIcon("gone"), std::nullopt);
    EXPECT_EQ(icons.bundleIcon("../system/applications/gone"), std::nullopt);
    EXPECT_EQ(icons.bundleIcon(""), std::nullopt);

    // Indexed once per opening: a new entry shows only after forget().
    write("home/applications/org.example.New.desktop", "[Desktop Entry]\nIcon=term\n");
    EXPECT_EQ(icons.bundleIcon("org.example.New"), std::nullopt);
    icons.forget();
    EXPECT_EQ(icons.bundleIcon("org.example.New"), root_ / "system/icons/hicolor/scalable/apps/term.svg");
    EXPECT_EQ(icons.indexBuilds(), 2);
}

}  // namespace
}  // namespace varnel
