// The program itself, run offscreen with real command lines: the option warnings it writes to
// standard error, byte for byte. Expected texts are typed here, not taken from the parser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "App/TestSupport/SpawnProgram.h"

namespace launch_options_real_time_tests {

using namespace std::chrono_literals;

// One command line and the option warnings it must produce, word for word; start puts "-headless
// YES" in front of these arguments, so every row runs headless.
struct Row {
    std::vector<std::string> arguments;
    std::vector<std::string> warnings;  // the "Varnel: -…" lines, in order
};

// A spawned run: its process id, used later to signal and reap it, and the file its standard error
// was sent to, which is read back for the warnings.
struct Launch {
    pid_t pid = 0;
    std::string errorFile;
};

// mkdtemp replaces the trailing X's in the array itself and returns a pointer into it, so the
// result is copied into the string before the array goes away; if no folder can be made, /tmp
// itself is used.
std::string scratchFolder() {
    char pattern[] = "/tmp/varnel-options-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder != nullptr ? folder : "/tmp";
}

// Each run gets its own numbered error file in the shared folder. Its home, configuration and data
// folders point at that folder, so the run reads and writes settings there and not in the user's
// folders. LC_ALL fixes one locale for every run.
Launch start(const Row& row, const std::string& folder, int index) {
    Launch run;
    run.errorFile = folder + "/stderr-" + std::to_string(index);
    std::vector<std::string> arguments{"-headless", "YES"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    run.pid = varnel::testing::spawnProgram(VARNEL_APP_EXECUTABLE, arguments,
                                            {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder,
                                             "HOME=" + folder, "XDG_DATA_HOME=" + folder, "LC_ALL=C.UTF-8"},
                                            run.errorFile, "/dev/null");
    return run;
}

// A file that does not exist yet, or cannot be opened, reads as empty text, which the polling loop
// takes as no warnings written so far.
std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The option warnings among the diagnostic lines: those that begin "Varnel: -", but for the line of
// a headless -openPopover giving up at its first batch.
std::vector<std::string> optionLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops each line feed, so the lines compare with the expected texts without line
    // ends, and a last line with no line feed is still taken.
    for (std::string line; std::getline(stream, line);)
        if (line.starts_with("Varnel: -") && !line.ends_with(". THIS RUN DID NOT MEASURE THE POPOVER"))
            lines.push_back(line);
    return lines;
}

// Every row runs the program once; all rows run at once, then each is ended with SIGTERM once its
// warnings are out (rows without warnings get a few seconds to write any they should not).
TEST(LaunchOptionsProgram, WritesExactWarningsPerOption) {
    const std::string sensors = "sensors";
    // Rows with an empty list expect no option warning at all. The barMode row expects its three
    // warnings in the order the program writes them, which differs from the order given on its
    // command line.
    const std::vector<Row> rows{
        {{"-modules", "cpu,,memory, foo"}, {}},
        {{"-openSidePanel", "YES"},
         {"Varnel: -openSidePanel: only with -openPopover sensors or weather; ignored"}},
        {{"-openPopover", sensors, "-openCurveEditor", "0"},
         {"Varnel: -openCurveEditor 0: YES or a number of seconds; ignored"}},
        {{"-openPopover", sensors, "-openCurveEditor", "2.5"}, {}},
        {{"-openPopover", sensors, "-openCurveEditor", "1e300"},
         {"Varnel: -openCurveEditor 1e300: YES or a number of seconds; ignored"}},
        {{"-openPopover", "cpu", "-openCurveEditor", "YES"},
         {"Varnel: -openCurveEditor: only with -openPopover sensors; ignored"}},
        {{"-popoverInterval", "4"}, {"Varnel: -popoverInterval 4: one of 1, 2, 3, 5, 10 seconds; ignored"}},
        {{"-popoverInterval", "2.0"}, {}},
        {{"-diskHistoryInterval", "9.6"},
         {"Varnel: -diskHistoryInterval 9.6: seconds between 10 and 86400; ignored"}},
        {{"-diskHistoryInterval", "10.4"}, {}},
        {{"-diskHistoryDirectory", "history/here"},
         {"Varnel: -diskHistoryDirectory history/here: an absolute folder; ignored"}},
        {{"-diskHistoryDirectory", "/tmp/x/.."},
         {"Varnel: -diskHistoryDirectory /tmp/x/..: an absolute folder; ignored"}},
        {{"-simulateAway", "YES", "-simulateBatteryCritical", "YES", "-simulateLowPower", "YES"}, {}},
        {{"-logClicks", "YES"}, {}},
        {{"-barMode", "stacked", "-assumeNotch", "maybe", "-backgroundInterval", "4"},
         {"Varnel: -assumeNotch maybe: YES or NO; ignored",
          "Varnel: -barMode stacked: unknown mode (perModule, combined); ignored",
          "Varnel: -backgroundInterval 4: one of 2, 5, 10, 30, 60 seconds; ignored"}},
        {{"-networkProcesses", "YES"},
         {"Varnel: -networkProcesses: read only with -openPopover network -processes YES (or -headless "
          "-detail "
          "-processes)"}},
    };
    const std::string folder = scratchFolder();
    std::vector<Launch> runs;
    // Every program is started before any is waited for, so the rows run side by side; a row that
    // could not be spawned stops the test.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        runs.push_back(start(rows[index], folder, static_cast<int>(index)));
        ASSERT_GT(runs.back().pid, 0);
    }

    // deadline caps the whole watch at 60 s; quiet, 4 s from now, is when a row that expects no
    // warnings counts as done.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const auto quiet = std::chrono::steady_clock::now() + 4s;
    std::vector<bool> ended(rows.size(), false);
    // Polls every 50 ms. A row that expects warnings is ended once its error file holds at least
    // as many option lines as expected, so a run that writes wrong or extra lines is still ended
    // and then fails the comparison. A run that writes too few keeps running until the deadline.
    for (std::size_t remaining = rows.size(); remaining > 0 && std::chrono::steady_clock::now() < deadline;) {
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (ended[index]) continue;
            const bool complete =
                optionLines(contents(runs[index].errorFile)).size() >= rows[index].warnings.size();
            const bool due =
                rows[index].warnings.empty() ? std::chrono::steady_clock::now() >= quiet : complete;
            if (!due) continue;
            // SIGTERM only asks the run to end; each run is waited for in the next loop.
            kill(runs[index].pid, SIGTERM);
            ended[index] = true;
            --remaining;
        }
        std::this_thread::sleep_for(50ms);
    }
    // Every run is reaped here. A run not ended in time gets its SIGTERM now, and one still alive
    // 30 s later is killed with SIGKILL and waited for.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (!ended[index]) kill(runs[index].pid, SIGTERM);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (waitpid(runs[index].pid, &status, WNOHANG) != runs[index].pid) {
            if (std::chrono::steady_clock::now() > end) {
                kill(runs[index].pid, SIGKILL);
                waitpid(runs[index].pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // The row's arguments, each after a space, for example " -popoverInterval 4", name the
        // failing row in the message.
        std::string command;
        for (const std::string& argument : rows[index].arguments)
            command += " " + argument;
        // The file is read again after the run has exited, so lines written between the SIGTERM
        // and the exit count too.
        EXPECT_EQ(optionLines(contents(runs[index].errorFile)), rows[index].warnings) << command;
    }
}

}  // namespace launch_options_real_time_tests
