/*
 * Starts child programs with `posix_spawn` and describes them from /proc when a test's wait for
 * them fails. `spawnProgram` turns the program name plus its arguments, and the given environment,
 * into null-ended pointer arrays, then adds file actions that send standard error and standard
 * output to files. `processorSeconds` and `processReport` both go through `statFields`, which
 * splits a /proc stat line after the command name. `processReport` also reads each thread's name
 * and wait channel.
 */
#include "SpawnProgram.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace varnel::testing {

namespace {

/// Pointers to the texts, ended by a null pointer, as exec takes them.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    // The pointers point into the strings' own buffers, so the vector of texts must outlive the
    // pointers and stay unchanged; `spawnProgram` keeps both as locals for that reason.
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

/// The fields of a /proc stat line after the command's name, the state first.
std::vector<std::string> statFields(const std::string& path) {
    const std::string line = firstLine(path);
    // The command name sits in parentheses and may itself contain spaces or ')', so the split is
    // made after the last ')'.
    const auto end = line.rfind(')');
    std::vector<std::string> fields;
    if (end == std::string::npos) return fields;
    std::istringstream words(line.substr(end + 1));
    for (std::string word; words >> word;)
        fields.push_back(word);
    return fields;
}

}  // namespace

pid_t spawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& errorFile,
                   const std::string& outputFile) {
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = environment;
    const std::vector<char*> argv = nullTerminated(argumentTexts);
    const std::vector<char*> envp = nullTerminated(environmentTexts);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each redirection opens its file in the child, creating or truncating it with mode 0600.
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // `posix_spawn`, unlike `posix_spawnp`, does not search PATH, so `program` must be a path.
    // `environmentTexts` becomes the child's entire environment.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << program << ": " << std::strerror(error);
    return error == 0 ? pid : 0;
}

double processorSeconds(pid_t pid) {
    // utime and stime are the stat line's fields 14 and 15, the state its field 3.
    const std::vector<std::string> fields = statFields("/proc/" + std::to_string(pid) + "/stat");
    // `fields[0]` is the stat line's field 3, so field N sits at index N−3: utime (14) is index 11
    // and stime (15) is index 12, which needs at least 13 fields. A vanished process gives none
    // and so 0.
    if (fields.size() < 13) return 0;
    const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    // Ticks are converted with the clock rate; for example, 250 ticks at 100 per second gives 2.5
    // s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string processReport(pid_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ostringstream report;
    report << "pid " << pid << " used " << processorSeconds(pid) << " s of processor time; threads:";
    // Threads of one name, state and wait are counted together ("2 × QDBusConnection S do_poll").
    std::map<std::string, int> threads;
    std::error_code error;
    // The error_code overload does not throw when the process has already exited; the loop just
    // runs no times.
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task", error)) {
        const std::string path = task.path().string();
        const std::vector<std::string> fields = statFields(path + "/stat");
        const std::string wchan = firstLine(path + "/wchan");
        // Threads with the same "name state wchan" key share one counter. A wchan that is empty or
        // "0" shows as "-", and missing stat fields show the state as "?".
        ++threads[firstLine(path + "/comm") + " " + (fields.empty() ? "?" : fields[0]) + " " +
                  (wchan.empty() || wchan == "0" ? "-" : wchan)];
    }
    if (error) report << " unreadable (" << error.message() << ")";
    for (const auto& [thread, count] : threads)
        report << " " << count << " × " << thread << ";";
    report << " load average " << firstLine("/proc/loadavg");
    return report.str();
}

}  // namespace varnel::testing
