// The program itself, run offscreen with -openPopover: after its first batches it opens the dropdown
// of an item it shows, and gives up at once, with its line and never again, when it shows no item.
// Expected texts are typed here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "App/TestSupport/SpawnProgram.h"

namespace launch_requests_real_time_tests {

using namespace std::chrono_literals;

// A folder of the test's own for the runs' settings, data and output, removed at the end.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        char pattern[] = "/tmp/varnel-requests-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The complete lines of `text` that begin with `prefix`.
std::vector<std::string> linesBeginning(const std::string& text, std::string_view prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        if (line.starts_with(prefix)) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct Child {
    pid_t pid = 0;
    std::string errorFile;
    std::string outputFile;
};

Child start(const std::vector<std::string>& options, const std::string& folder, const std::string& name) {
    Child run;
    run.errorFile = folder + "/" + name + ".stderr";
    run.outputFile = folder + "/" + name + ".stdout";
    run.pid = varnel::testing::spawnProgram(VARNEL_APP_EXECUTABLE, options,
                                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder,
                                             "HOME=" + folder, "XDG_DATA_HOME=" + folder, "LC_ALL=C.UTF-8"},
                                            run.errorFile, run.outputFile);
    return run;
}

// Ends the run with SIGTERM (SIGKILL after 30 s); true when it exited with status 0.
bool stop(const Child& run) {
    if (run.pid <= 0) return false;  // never started; a signal to pid 0 would reach the test itself
    kill(run.pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (waitpid(run.pid, &status, WNOHANG) != run.pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Polls every 50 ms until `done` answers true or `limit` has passed.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

TEST(LaunchRequestsProgram, OpensTheRequestedDropdownOrGivesUpOnceWithItsLine) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty()) << "no scratch folder: " << std::strerror(errno);
    const std::string& folder = scratch.path;
    const std::string giveUp =
        ": the module has no item in the menu bar; nothing opened. THIS RUN DID NOT MEASURE THE POPOVER";
    // All three run at once; the sampling interval stays the default 2 s.
    const Child opens = start({"-modules", "cpu", "-openPopover", "cpu"}, folder, "opens");
    const Child headless = start({"-headless", "YES", "-openPopover", "cpu"}, folder, "headless");
    const Child noItem = start({"-modules", "cpu", "-openPopover", "memory"}, folder, "no-item");

    const auto requestLines = [](const Child& run) {
        return linesBeginning(contents(run.errorFile), "Varnel: -openPopover ");
    };
    const auto opened = [&] {
        for (const std::string& line : requestLines(opens))
            if (line.starts_with("Varnel: -openPopover cpu: opened")) return true;
        return false;
    };
    // Generous: a loaded machine may take long over its first batch.
    EXPECT_TRUE(waitUntil(opened, 90s))
        << contents(opens.errorFile) << varnel::testing::processReport(opens.pid);
    EXPECT_TRUE(
        waitUntil([&] { return !requestLines(headless).empty() && !requestLines(noItem).empty(); }, 90s))
        << "headless: " << varnel::testing::processReport(headless.pid)
        << "\nno item: " << varnel::testing::processReport(noItem.pid);
    // At least two more batches come and go (2 s apart) before the lines are judged.
    std::this_thread::sleep_for(6s);
    // Judged before the end: quitting closes the windows.
    const std::vector<std::string> lines = requestLines(opens);
    const std::vector<std::string> headlessLines = requestLines(headless);
    const std::vector<std::string> noItemLines = requestLines(noItem);

    EXPECT_TRUE(stop(opens));
    EXPECT_TRUE(stop(headless));
    EXPECT_TRUE(stop(noItem));

    ASSERT_FALSE(lines.empty()) << contents(opens.errorFile);
    // Any tries before the open are "not on screen yet"; the open is the last line, and it stays open.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("Varnel: -openPopover cpu: not on screen yet, trying again; item: "))
            << lines[i];
    const std::string& last = lines.back();
    EXPECT_TRUE(last.starts_with("Varnel: -openPopover cpu: opened; item: ")) << last;
    EXPECT_NE(last.find("; popover shown true: "), std::string::npos) << last;
    EXPECT_EQ(last.find(" again ("), std::string::npos) << last;
    EXPECT_TRUE(linesBeginning(contents(opens.outputFile), "").empty());

    EXPECT_EQ(headlessLines, std::vector<std::string>{"Varnel: -openPopover cpu" + giveUp});
    EXPECT_EQ(noItemLines, std::vector<std::string>{"Varnel: -openPopover memory" + giveUp});
}

}  // namespace launch_requests_real_time_tests
