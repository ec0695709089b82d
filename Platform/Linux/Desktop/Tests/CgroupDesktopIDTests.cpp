// The one reader of a process's cgroup file: the desktop-file ids of its application unit.
#include "Platform/Linux/Desktop/CgroupDesktopID.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace varnel {
namespace cgroup_desktop_id_tests {

namespace fs = std::filesystem;

// Reads a named fixture from the "cgroup" folder under VARNEL_FIXTURES in binary. A file that
// cannot be opened gives an empty string, which the third test guards against.
std::string fixture(const std::string& name) {
    std::ifstream in(fs::path(VARNEL_FIXTURES) / "cgroup" / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each unit name gives its candidate ids in order. For example,
// "app-gnome-org.gnome.Terminal-4711.scope" loses "app-" and "-4711", then gives the part after
// the "gnome-" launcher first and the whole remainder second. "\x2d" reads as "-" and a service's
// "@1a2b" instance is dropped. Names that do not start with "app-" give none.
TEST(CgroupDesktopID, DesktopIdsOfApplicationUnits) {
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

// The whole cgroup text gives one id, the first candidate of its unit: the "0::" line's last path
// part, or in a hybrid file the "name=systemd" line's, while the "12:cpu:/" line is passed over.
// System services, init.scope and empty text give none.
TEST(CgroupDesktopID, OneDesktopFileIDComesFromTheSystemdUnit) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.gnome.Terminal-4242.scope\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-org.mozilla.firefox-77.scope\n",
         "org.mozilla.firefox"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.konsole@abc.service\n",
         "org.kde.konsole"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-my\\x2dtool-9.scope\n",
         "my-tool"},
        {"0::/system.slice/cron.service\n", std::nullopt},
        {"0::/init.scope\n", std::nullopt},
        {"", std::nullopt},
        {"12:cpu:/\n1:name=systemd:/user.slice/app.slice/app-kde-org.kde.dolphin-5.scope\n",
         "org.kde.dolphin"},
    };
    for (const auto& [text, id] : cases)
        EXPECT_EQ(desktopIDOfCgroup(text), id) << text;
}

// Cgroup files as the kernel writes them; the container one was read from a build machine.
TEST(CgroupDesktopID, CgroupFilesNameTheirApplication) {
    struct Case {
        const char* file;
        std::vector<std::string> candidates;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases{
        {"gnome-terminal", {"org.gnome.Terminal", "gnome-org.gnome.Terminal"}, "org.gnome.Terminal"},
        {"flatpak-firefox", {"org.mozilla.firefox", "flatpak-org.mozilla.firefox"}, "org.mozilla.firefox"},
        {"konsole-service", {"org.kde.konsole"}, "org.kde.konsole"},
        {"escaped-dash", {"my-tool", "gnome-my-tool"}, "my-tool"},
        // The hybrid layout leaves the unified line at "/": systemd's own line tells the unit.
        {"hybrid-dolphin", {"org.kde.dolphin", "kde-org.kde.dolphin"}, "org.kde.dolphin"},
        // More than one launcher part: the entries decide; alone, the id is in doubt.
        {"two-launcher-parts", {"c", "b-c", "a-b-c"}, std::nullopt},
        {"system-service", {}, std::nullopt},
        {"init", {}, std::nullopt},
        {"hybrid-container-root", {}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string text = fixture(c.file);
        // A missing or misnamed fixture reads as empty, which would pass as the "empty" case, so
        // only that case may be empty.
        ASSERT_TRUE(!text.empty() || std::string(c.file) == "empty") << c.file;
        EXPECT_EQ(desktopIDsOfCgroup(text), c.candidates) << c.file;
        EXPECT_EQ(desktopIDOfCgroup(text), c.id) << c.file;
    }
}

// readProcessCgroup reads "<proc>/<pid>/cgroup", so a fake proc tree under a per-process temporary
// folder stands in for /proc.
TEST(CgroupDesktopID, ReadsTheProcessFileUnderTheGivenProc) {
    const fs::path proc = fs::temp_directory_path() / ("varnel-cgroup-" + std::to_string(::getpid()));
    fs::remove_all(proc);
    fs::create_directories(proc / "42");
    std::ofstream(proc / "42" / "cgroup") << fixture("gnome-terminal");
    EXPECT_EQ(desktopIDOfCgroup(readProcessCgroup(proc, 42)), "org.gnome.Terminal");
    // A process without a file, pid 0 and a negative pid all give an empty string, which
    // desktopIDOfCgroup maps to no id.
    EXPECT_EQ(readProcessCgroup(proc, 43), "");
    EXPECT_EQ(readProcessCgroup(proc, 0), "");
    EXPECT_EQ(readProcessCgroup(proc, -1), "");
    // The fake tree is removed before the last check, which reads the real /proc.
    fs::remove_all(proc);
    // This process's own file reads, whatever it names.
    EXPECT_NE(readProcessCgroup("/proc", ::getpid()).find("0::"), std::string::npos);
}

}  // namespace cgroup_desktop_id_tests
}  // namespace varnel
