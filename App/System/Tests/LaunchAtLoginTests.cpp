/*
 * Tests LaunchAtLogin against two kinds of LoginItemService. The first is a scripted one that
 * returns canned statuses and records which calls setEnabled makes. The second is the real
 * XDGAutostartService, which writes a desktop entry into a scratch folder. The XDG tests also
 * check the entry with desktop-file-validate when that tool is installed. They cover how a
 * Hidden=true line and a missing executable change the reported status, and show that disabling
 * deletes the file.
 */
#include "App/System/LaunchAtLogin.h"
#include "Platform/Linux/Desktop/XDGAutostartService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace varnel {
namespace launch_at_login_tests {

// mkdtemp fills in the XXXXXX of the local array in place; the returned pointer is turned into a
// path before the array goes out of scope.
std::filesystem::path scratch() {
    char pattern[] = "/tmp/varnel-login-XXXXXX";
    return mkdtemp(pattern);
}

/// A service whose status is scripted; records the calls made.
struct ScriptedService final : LoginItemService {
    std::vector<LoginItemStatus> statuses;  // answered in turn; the last one repeats
    std::size_t next = 0;
    bool registerSucceeds = true;
    std::vector<std::string> calls;
    LoginItemStatus status() const override {
        // status() is const in the interface, so the cursor is advanced through a const_cast.
        auto* self = const_cast<ScriptedService*>(this);
        // The index is clamped to the last element. With {notRegistered, enabled} the calls answer
        // notRegistered, then enabled, then enabled again.
        const LoginItemStatus answer = statuses[std::min(next, statuses.size() - 1)];
        ++self->next;
        return answer;
    }
    bool registerItem() override {
        calls.push_back("register");
        return registerSucceeds;
    }
    bool unregisterItem() override {
        calls.push_back("unregister");
        return true;
    }
    void openSystemSettingsLoginItems() override { calls.push_back("open"); }
};

TEST(LaunchAtLogin, SwitchCallsOnlyWhatTheStatusNeeds) {
    using S = LoginItemStatus;
    struct Case {
        bool wanted;
        std::vector<S> statuses;
        std::vector<std::string> calls;
        bool result;
    };
    // Each case gives the wanted state, the statuses seen before and after the switch, the calls
    // expected, and the result. In the second case a registration that still needs approval opens
    // the settings and still returns true. Every case that turns the item off returns false,
    // whether or not an unregister was needed.
    const std::vector<Case> cases{
        {true, {S::notRegistered, S::enabled}, {"register"}, true},
        {true, {S::notRegistered, S::requiresApproval}, {"register", "open"}, true},
        {true, {S::enabled}, {}, true},
        {false, {S::enabled, S::notRegistered}, {"unregister"}, false},
        {false, {S::notFound}, {}, false},
        {false, {S::notRegistered}, {}, false},
    };
    for (const Case& c : cases) {
        ScriptedService service;
        service.statuses = c.statuses;
        EXPECT_EQ(LaunchAtLogin(service).setEnabled(c.wanted), c.result);
        EXPECT_EQ(service.calls, c.calls);
    }
}

TEST(XDGAutostartService, RegistersAValidEntryAndReadsItsState) {
    const std::filesystem::path folder = scratch() / "autostart";
    XDGAutostartService service(folder,
                                [] { return std::filesystem::path("/opt/Varnel Zuvuz/bin/100%$app"); });
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    LaunchAtLogin login(service);
    EXPECT_TRUE(login.setEnabled(true));
    EXPECT_EQ(service.file().filename(), "com.ostrand.VarnelZuvuz.desktop");
    // The validity check runs only where desktop-file-validate is on the PATH; elsewhere this part
    // is skipped silently.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        const std::string command = "desktop-file-validate '" + service.file().string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << "desktop-file-validate refuses the entry";
    }
    // Hidden=true switches an entry off.
    {
        // The key is appended with spaces around the equals sign, so the status reader must accept
        // that spacing.
        std::ofstream out(service.file(), std::ios::app);
        out << "Hidden = true\n";
    }
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(login.setEnabled(true));  // written again, without the Hidden line
    // Turning the item off returns false, the now-disabled state, and the entry file is deleted.
    EXPECT_FALSE(login.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(service.file()));
    EXPECT_TRUE(service.unregisterItem());  // removing a missing entry is success
}

TEST(XDGAutostartService, WithoutTheExecutableTheItemIsNotFound) {
    // The executable provider yields no path, so the item reports notFound and cannot be enabled.
    XDGAutostartService service(scratch(), [] { return std::optional<std::filesystem::path>(); });
    EXPECT_EQ(service.status(), LoginItemStatus::notFound);
    EXPECT_FALSE(LaunchAtLogin(service).setEnabled(true));
    // desktopEntry refuses a relative executable path and a path containing a newline.
    EXPECT_EQ(XDGAutostartService::desktopEntry("relative/path"), std::nullopt);
    EXPECT_EQ(XDGAutostartService::desktopEntry("/bin/a\nb"), std::nullopt);
}

}  // namespace launch_at_login_tests
}  // namespace varnel
